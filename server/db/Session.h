#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One bound parameter or result cell: SQL NULL, a 64-bit integer or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;

// One result row; cells are read by column position.
struct SqlRow {
    std::vector<SqlValue> cells;

    [[nodiscard]] bool IsNull(std::size_t column) const;
    // The cell as an integer (0 for NULL).
    [[nodiscard]] std::int64_t Int(std::size_t column) const;
    // The cell as text ("" for NULL).
    [[nodiscard]] std::string Text(std::size_t column) const;
};

// A database failure. `constraint` marks unique/foreign-key violations, which callers
// may answer by looking again (a concurrent insert won the race).
class DbError : public std::runtime_error {
public:
    DbError(const std::string& what, bool constraint, bool connectionLost = false)
        : std::runtime_error(what), constraint_(constraint), connectionLost_(connectionLost) {}
    [[nodiscard]] bool IsConstraint() const { return constraint_; }
    // The connection was found broken (the server restarted, a stale socket) and the
    // session has connected again: the statement did not run and may simply be retried
    // (outside a transaction, or from the transaction's start).
    [[nodiscard]] bool ConnectionLost() const { return connectionLost_; }

private:
    bool constraint_;
    bool connectionLost_;
};

// One connection to the database. Statements use $1, $2, ... placeholders on every
// backend; parameters are always bound, never pasted into the text. Not thread-safe:
// one thread uses a session at a time. Every failure throws DbError.
class Session {
public:
    virtual ~Session() = default;

    // Runs a statement and returns its rows (none for statements without a result).
    virtual std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params) = 0;

    // Runs a statement and returns the number of rows it changed.
    virtual std::int64_t Execute(std::string_view sql, const SqlParams& params) = 0;

    // Runs a script of several statements without parameters (migrations, BEGIN/COMMIT).
    virtual void Script(std::string_view sql) = 0;

    // Sends a statement whose result the caller does not need, without waiting for it:
    // PostgreSQL queues it in a pipeline, so many statements cost one round trip. Its
    // failure is thrown by the next Sync() (or Query/Execute/Script, which sync first).
    // By default the statement simply runs at once.
    virtual void Send(std::string_view sql, const SqlParams& params) { (void)Execute(sql, params); }

    // Waits for every statement sent so far; throws the first one's failure (the ones
    // after it in a transaction did not run).
    virtual void Sync() {}
};
