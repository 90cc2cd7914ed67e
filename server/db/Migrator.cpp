#include "db/Migrator.h"

namespace {

void EnsureTable(Session& session) {
    session.Script(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL)");
}

}  // namespace

int Migrator::CurrentVersion(Session& session) {
    EnsureTable(session);
    const auto rows = session.Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
    return rows.empty() ? 0 : static_cast<int>(rows[0].Int(0));
}

int Migrator::Apply(Session& session, const std::vector<Migration>& migrations, long long nowMs) {
    const int current = CurrentVersion(session);
    int applied = 0;
    for (const Migration& migration : migrations) {
        if (migration.version <= current) continue;
        session.Script("BEGIN");
        try {
            session.Script(migration.sql);
            session.Execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, $2, $3)",
                            {std::int64_t{migration.version}, migration.name, std::int64_t{nowMs}});
            session.Script("COMMIT");
        } catch (...) {
            try {
                session.Script("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
        ++applied;
    }
    return applied;
}
