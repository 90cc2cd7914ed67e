#pragma once

#include <string>
#include <vector>

#include "db/Session.h"

// One numbered schema step; the text comes from server/db/migrations/NNN_name.sql.
struct Migration {
    int version = 0;
    std::string name;
    std::string sql;
};

// Brings a database's schema up to date: applies, in order and each in its own
// transaction, every migration whose version is not yet in schema_migrations.
class Migrator {
public:
    // The migrations built into this program, by ascending version.
    [[nodiscard]] static const std::vector<Migration>& BuiltIn();

    // Applies the missing migrations. Returns how many ran. Throws DbError.
    static int Apply(Session& session, const std::vector<Migration>& migrations, long long nowMs);

    // The highest applied version, 0 for an empty database.
    [[nodiscard]] static int CurrentVersion(Session& session);
};
