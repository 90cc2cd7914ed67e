#pragma once

#include <memory>
#include <string>

#include "db/Session.h"

// A database chosen by URL: "sqlite:PATH" or "postgresql://..." (also "postgres://").
// Makes sessions and holds the one-owner lock of a serving process.
class Database {
public:
    enum class Kind { Sqlite, Postgres };

    virtual ~Database() = default;

    // Opens the database named by `url`. Throws std::runtime_error with a readable
    // message when the URL is not understood or the database cannot be reached.
    [[nodiscard]] static std::unique_ptr<Database> Open(const std::string& url);

    [[nodiscard]] virtual Kind GetKind() const = 0;

    // A new connection. Throws DbError when it cannot be made.
    [[nodiscard]] virtual std::unique_ptr<Session> Connect() = 0;

    // Takes the lock that lets only one serving process own this database; held until
    // the Database is destroyed. Returns false when another process holds it.
    [[nodiscard]] virtual bool TryLockOwner() = 0;

    // Takes the same lock shared, for servers that share the database (ranks kept
    // elsewhere): any number of them may hold it, but not beside an owner. Held until
    // the Database is destroyed. False when an owner holds it or the backend cannot share.
    [[nodiscard]] virtual bool TryLockShared() { return false; }

    // The URL without any password, for logs and messages.
    [[nodiscard]] virtual std::string Describe() const = 0;
};
