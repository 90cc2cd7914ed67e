#pragma once

#include <memory>
#include <string>

#include "db/Database.h"

// PostgreSQL through libpq. Statements are prepared once per connection and run with
// bound text parameters. Each session sets synchronous_commit=on, so COMMIT returns
// only after the WAL record is flushed. The owner lock is a session-level advisory
// lock held on a connection of its own.
class PgDatabase : public Database {
public:
    explicit PgDatabase(std::string url);
    ~PgDatabase() override;
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    [[nodiscard]] Kind GetKind() const override { return Kind::Postgres; }
    [[nodiscard]] std::unique_ptr<Session> Connect() override;
    [[nodiscard]] bool TryLockOwner() override;
    [[nodiscard]] bool TryLockShared() override;
    [[nodiscard]] std::string Describe() const override;

    // The advisory-lock key that marks the serving process.
    static constexpr long long kOwnerLockKey = 0x516d53657276;  // "QmServ"

private:
    std::string url_;
    std::unique_ptr<Session> lockSession_;
};
