/*
 * Writes a load population into a SQLite or PostgreSQL database and looks up the tournament that
 * is running. Both seeding paths insert a player, a device and an entry for each index, move the
 * tournament's start back if needed, commit, and then refresh the planner's statistics. An empty
 * string means success and any other text is the error. An early return before the commit closes
 * the connection through its owner, which rolls the open transaction back. The two paths write the
 * same columns and values and have to be changed together.
 */
#include "LoadSeeder.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

// Three hours, 10,800,000 ms. SeedAgeMs stays below one hour, so each best score is reached more
// than two hours after its player joined.
constexpr std::int64_t kJoinedBeforeMs = 3LL * 3600 * 1000;

// rfind from position 0 can match only at the start, so this is a prefix test.
bool IsSqlite(const std::string& db) { return db.rfind("sqlite:", 0) == 0; }

// Player indices in ascending userId order: rows then arrive in primary-key order,
// which appends to the B-trees instead of splitting pages all over them.
std::vector<std::int32_t> ByUserId(const LoadPopulation& population) {
    // Sorts indices rather than ids, because the other fields of a player are derived from the
    // index.
    std::vector<std::int32_t> order(static_cast<std::size_t>(population.Size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return population.UserId(a) < population.UserId(b); });
    return order;
}

// The message belongs to the connection, so it is copied into a string before the handle is
// closed.
std::string SqliteError(sqlite3* db, std::string_view what) {
    return std::string(what) + ": " + sqlite3_errmsg(db);
}

// sqlite3_close refuses while statements are still open. Callers declare their statements after
// the connection, so those are finalized first.
struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
struct PgCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Sqlite = std::unique_ptr<sqlite3, SqliteCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;
using Pg = std::unique_ptr<PGconn, PgCloser>;

// On bad SQL or a missing table the pointer stays null; callers test for that, and the reason
// remains readable on the connection.
Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return Statement(statement);
}

std::string Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    // SQLite allocates the message, so it must be released with sqlite3_free; it can be null,
    // hence the "?".
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = std::string(sql) + ": " + (message != nullptr ? message : "?");
        sqlite3_free(message);
        return error;
    }
    return {};
}

std::string PgExec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    // libpq reports a null result as a fatal error and PQclear accepts null, so a lost connection
    // takes the same path as a failed statement.
    const ExecStatusType status = PQresultStatus(r);
    std::string error;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = sql + ": " + PQerrorMessage(c);
    PQclear(r);
    return error;
}

// Streams rows through COPY ... FROM STDIN in text format, flushing in large pieces;
// row(i, out) appends player i's line, for the players in `order`.
template <typename RowFn>
std::string PgCopy(PGconn* c, const std::string& copySql, const std::vector<std::int32_t>& order, RowFn row) {
    PGresult* r = PQexec(c, copySql.c_str());
    const bool ready = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!ready) return copySql + ": " + PQerrorMessage(c);
    std::string chunk;
    for (std::size_t k = 0; k < order.size(); ++k) {
        row(order[k], chunk);
        // Sends whenever more than 1 MiB has gathered, and after the last row so that the
        // remainder is not lost. With no players nothing is sent and the COPY is simply ended.
        if (chunk.size() > (1U << 20) || k + 1 == order.size()) {
            if (PQputCopyData(c, chunk.data(), static_cast<int>(chunk.size())) != 1) {
                return std::string("COPY data: ") + PQerrorMessage(c);
            }
            chunk.clear();
        }
    }
    // The null argument ends the COPY normally; a text here would make the server fail it.
    if (PQputCopyEnd(c, nullptr) != 1) return std::string("COPY end: ") + PQerrorMessage(c);
    std::string error;
    // Row errors such as a duplicate key surface only now. Results have to be read until null
    // before the connection takes another command.
    while (PGresult* done = PQgetResult(c)) {
        if (PQresultStatus(done) != PGRES_COMMAND_OK) error = copySql + ": " + PQerrorMessage(c);
        PQclear(done);
    }
    return error;
}

}  // namespace

std::string LoadSeeder::Seed(const std::string& db, const LoadPopulation& population,
                             std::int32_t tournamentId, std::int64_t nowMs) {
    // Drops the seven characters of "sqlite:" and keeps the path; any other string goes to libpq
    // as its connection string.
    if (IsSqlite(db)) return SeedSqlite(db.substr(7), population, tournamentId, nowMs);
    return SeedPostgres(db, population, tournamentId, nowMs);
}

std::int32_t LoadSeeder::RunningTournament(const std::string& db, std::int64_t nowMs, std::string& error) {
    // A tournament counts from starts_at inclusive to ends_at exclusive, and the latest start wins
    // if several overlap. On failure the method returns 0 and sets error.
    const std::string sql =
        "SELECT tournament_id FROM tournaments WHERE closed = 0 AND starts_at <= " + std::to_string(nowMs) +
        " AND ends_at > " + std::to_string(nowMs) + " ORDER BY starts_at DESC LIMIT 1";
    if (IsSqlite(db)) {
        sqlite3* raw = nullptr;
        // Read-only mode does not create a missing file, so a mistyped path fails here instead of
        // leaving an empty database.
        const int opened = sqlite3_open_v2(db.substr(7).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        // Owned even when opening failed, because SQLite usually hands out a handle then too; it
        // carries the message and must be closed.
        Sqlite handle(raw);
        if (opened != SQLITE_OK) {
            error = SqliteError(raw, "open");
            return 0;
        }
        Statement select = Prepare(raw, sql.c_str());
        // A failed prepare and an empty result give the same message.
        if (!select || sqlite3_step(select.get()) != SQLITE_ROW) {
            error = "no running tournament in " + db;
            return 0;
        }
        return sqlite3_column_int(select.get(), 0);
    }
    Pg c(PQconnectdb(db.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK) {
        error = std::string("connect: ") + PQerrorMessage(c.get());
        return 0;
    }
    PGresult* r = PQexec(c.get(), sql.c_str());
    std::int32_t id = 0;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
        id = static_cast<std::int32_t>(std::stol(PQgetvalue(r, 0, 0)));
    } else {
        // When the query worked but found no row, libpq has no error text and the message ends
        // after the colon.
        error = "no running tournament: " + std::string(PQerrorMessage(c.get()));
    }
    PQclear(r);
    return id;
}

std::string LoadSeeder::SeedSqlite(const std::string& path, const LoadPopulation& population,
                                   std::int32_t tournamentId, std::int64_t nowMs) {
    sqlite3* raw = nullptr;
    // Unlike the lookup, this creates a missing file; the absent tables then show up when the
    // inserts are prepared.
    const int opened = sqlite3_open(path.c_str(), &raw);
    Sqlite db(raw);
    if (opened != SQLITE_OK) return SqliteError(raw, "open " + path);
    // Waits up to 10 s for another connection's lock before giving up.
    sqlite3_busy_timeout(raw, 10000);
    // Throw-away data: no need for every page to reach the disk before the next.
    if (auto e = Exec(raw, "PRAGMA synchronous = OFF"); !e.empty()) return e;
    if (auto e = Exec(raw, "BEGIN IMMEDIATE"); !e.empty()) return e;

    // ?4 appears twice, so one bind fills both created_at and updated_at.
    Statement player =
        Prepare(raw,
                "INSERT INTO players (user_id, name, avatar, country, level, device_model, platform, "
                "device_os, os_version, language, bundle_id, app_version, hidden, created_at, "
                "updated_at) VALUES (?1, ?2, ?3, 'de', 100, 'LoadPhone', 'Android', 'Android 14', "
                "'14', 'English', 'com.example.quillmere', '1.0', 0, ?4, ?4)");
    Statement device =
        Prepare(raw, "INSERT INTO devices (device_id, user_id, last_seen) VALUES (?1, ?2, ?3)");
    Statement entry =
        Prepare(raw,
                "INSERT INTO entries (tournament_id, user_id, joined_at, best_score, reached_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!player || !device || !entry) return SqliteError(raw, "prepare (are the migrations applied?)");

    const std::int64_t joinedAt = nowMs - kJoinedBeforeMs;
    for (const std::int32_t i : ByUserId(population)) {
        const std::int32_t userId = population.UserId(i);
        const std::string name = "G*load" + std::to_string(i);
        const std::string deviceId = population.DeviceId(i);
        sqlite3_bind_int(player.get(), 1, userId);
        // SQLITE_TRANSIENT makes SQLite copy the text; name and deviceId last only one pass, while
        // bindings outlive a reset.
        sqlite3_bind_text(player.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // Cycles through 1 to 30: index 29 gives 30 and index 30 gives 1 again.
        sqlite3_bind_int(player.get(), 3, 1 + i % 30);
        sqlite3_bind_int64(player.get(), 4, joinedAt);
        sqlite3_bind_text(device.get(), 1, deviceId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(device.get(), 2, userId);
        sqlite3_bind_int64(device.get(), 3, joinedAt);
        sqlite3_bind_int(entry.get(), 1, tournamentId);
        sqlite3_bind_int(entry.get(), 2, userId);
        sqlite3_bind_int64(entry.get(), 3, joinedAt);
        sqlite3_bind_int(entry.get(), 4, population.SeedScore(i));
        sqlite3_bind_int64(entry.get(), 5, nowMs - population.SeedAgeMs(i));
        // A statement must be reset after its step, or the binds of the next player would be
        // refused.
        for (sqlite3_stmt* s : {player.get(), device.get(), entry.get()}) {
            if (sqlite3_step(s) != SQLITE_DONE) return SqliteError(raw, "insert row " + std::to_string(i));
            sqlite3_reset(s);
        }
    }
    // MIN with two arguments only ever moves the start earlier, so no entry is joined before its
    // tournament began. A start one hour ago becomes three hours ago; one five hours ago stays.
    const std::string move = "UPDATE tournaments SET starts_at = MIN(starts_at, " + std::to_string(joinedAt) +
                             ") WHERE tournament_id = " + std::to_string(tournamentId);
    if (auto e = Exec(raw, move.c_str()); !e.empty()) return e;
    if (auto e = Exec(raw, "COMMIT"); !e.empty()) return e;
    return Exec(raw, "ANALYZE");
}

std::string LoadSeeder::SeedPostgres(const std::string& url, const LoadPopulation& population,
                                     std::int32_t tournamentId, std::int64_t nowMs) {
    Pg c(PQconnectdb(url.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK) return std::string("connect: ") + PQerrorMessage(c.get());
    if (auto e = PgExec(c.get(), "BEGIN"); !e.empty()) return e;
    // SET LOCAL lasts until the transaction ends and has no effect outside one, so it must follow
    // BEGIN.
    if (auto e = PgExec(c.get(), "SET LOCAL synchronous_commit = off"); !e.empty()) return e;
    const std::int64_t joinedAt = nowMs - kJoinedBeforeMs;
    const std::string joined = std::to_string(joinedAt);
    const std::vector<std::int32_t> order = ByUserId(population);

    auto error =
        PgCopy(c.get(),
               "COPY players (user_id, name, avatar, country, level, device_model, platform, device_os, "
               "os_version, language, bundle_id, app_version, hidden, created_at, updated_at) FROM STDIN",
               order, [&](std::int32_t i, std::string& out) {
                   // Fields must follow the column list's order, split by tabs and ended by a
                   // newline. The values hold no tab, newline or backslash, so they need no
                   // escaping.
                   out += std::to_string(population.UserId(i)) + "\tG*load" + std::to_string(i) + "\t" +
                          std::to_string(1 + i % 30) +
                          "\tde\t100\tLoadPhone\tAndroid\tAndroid 14\t14\tEnglish\tcom.example.quillmere"
                          "\t1.0\t0\t" +
                          joined + "\t" + joined + "\n";
               });
    if (!error.empty()) return error;
    error = PgCopy(c.get(), "COPY devices (device_id, user_id, last_seen) FROM STDIN", order,
                   [&](std::int32_t i, std::string& out) {
                       out += population.DeviceId(i) + "\t" + std::to_string(population.UserId(i)) + "\t" +
                              joined + "\n";
                   });
    if (!error.empty()) return error;
    const std::string tournament = std::to_string(tournamentId);
    error =
        PgCopy(c.get(), "COPY entries (tournament_id, user_id, joined_at, best_score, reached_at) FROM STDIN",
               order, [&](std::int32_t i, std::string& out) {
                   out += tournament + "\t" + std::to_string(population.UserId(i)) + "\t" + joined + "\t" +
                          std::to_string(population.SeedScore(i)) + "\t" +
                          std::to_string(nowMs - population.SeedAgeMs(i)) + "\n";
               });
    if (!error.empty()) return error;
    // LEAST is PostgreSQL's counterpart of the two-argument MIN in SeedSqlite.
    if (auto e = PgExec(c.get(), "UPDATE tournaments SET starts_at = LEAST(starts_at, " + joined +
                                     ") WHERE tournament_id = " + tournament);
        !e.empty()) {
        return e;
    }
    if (auto e = PgExec(c.get(), "COMMIT"); !e.empty()) return e;
    // Runs after the commit, so a failure here is reported although the rows are already stored.
    return PgExec(c.get(), "ANALYZE");
}
