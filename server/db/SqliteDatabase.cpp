/*
 * Runs SQL on SQLite connections that keep their compiled statements, and guards the database with
 * a lock file. Queries and updates go through one preparation step that finds or compiles the
 * statement and binds its parameters; they then step it to the end and reset it for reuse. Taking
 * the owner lock turns off automatic checkpoints for connections opened afterwards and starts a
 * thread that checkpoints on its own connection. Destruction joins that thread before giving up
 * the lock.
 */
#include "db/SqliteDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <unordered_map>

namespace {

class SqliteSession : public Session {
public:
    SqliteSession(const std::string& path, bool ownCheckpoints) {
        // NOMUTEX turns off SQLite's own locking of the connection, so it relies on one thread at
        // a time using the session.
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed; it is null only when memory ran out.
            const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw DbError("cannot open SQLite database " + path + ": " + message, false);
        }
        sqlite3_busy_timeout(db_, 10000);
        Script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
        if (ownCheckpoints) sqlite3_wal_autocheckpoint(db_, 0);
    }

    ~SqliteSession() override {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* stmt = Prepare(sql, params);
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Fail(stmt, rc);
            SqlRow row;
            const int columns = sqlite3_column_count(stmt);
            row.cells.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_NULL:
                        row.cells.emplace_back(std::monostate{});
                        break;
                    case SQLITE_INTEGER:
                        row.cells.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
                        break;
                    default: {
                        // Reals and blobs are read as text too. This call may convert the cell, so
                        // the byte count is taken after it.
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                        row.cells.emplace_back(std::string(
                            text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        // Without the reset the statement could not be bound again.
        sqlite3_reset(stmt);
        return rows;
    }

    std::int64_t Execute(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* stmt = Prepare(sql, params);
        int rc;
        // Rows, such as those of a RETURNING clause, are discarded; stepping on to SQLITE_DONE
        // completes the statement.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) Fail(stmt, rc);
        sqlite3_reset(stmt);
        return sqlite3_changes64(db_);
    }

    void Script(std::string_view sql) override {
        char* error = nullptr;
        const std::string text(sql);
        const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throw DbError("SQLite: " + message, (rc & 0xff) == SQLITE_CONSTRAINT);
        }
    }

private:
    // Returns a statement ready to step. A cached one must have been reset after its last run, as
    // Query, Execute and Fail do, because SQLite refuses to bind to a running statement.
    sqlite3_stmt* Prepare(std::string_view sql, const SqlParams& params) {
        std::string key(sql);
        auto found = statements_.find(key);
        sqlite3_stmt* stmt = nullptr;
        if (found != statements_.end()) {
            stmt = found->second;
        } else {
            const int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()),
                                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            if (rc != SQLITE_OK) throw DbError(std::string("SQLite prepare: ") + sqlite3_errmsg(db_), false);
            statements_.emplace(std::move(key), stmt);
        }
        // Bindings survive a reset, so a parameter not supplied this time would otherwise keep its
        // previous value.
        sqlite3_clear_bindings(stmt);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            // SQLite treats $1 as a name and numbers parameters by first appearance: in "a = $2
            // AND b = $1", $2 has index 1. The lookup by name puts params[0] at index 2; a value
            // the text never mentions gets 0 and is skipped.
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) continue;
            const SqlValue& value = params[i];
            int rc = SQLITE_OK;
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                rc = sqlite3_bind_int64(stmt, index, *number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                rc = sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()),
                                       SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) throw DbError(std::string("SQLite bind: ") + sqlite3_errmsg(db_), false);
        }
        return stmt;
    }

    [[noreturn]] void Fail(sqlite3_stmt* stmt, int rc) {
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        // The low byte is the primary code, so an extended code such as 2067 (unique violation)
        // still reduces to 19, SQLITE_CONSTRAINT.
        throw DbError("SQLite: " + message, (rc & 0xff) == SQLITE_CONSTRAINT);
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

SqliteDatabase::SqliteDatabase(std::string path) : path_(std::move(path)) {
    // Opening once up front turns a bad path into a clear start-up error.
    SqliteSession probe(path_, false);
}

SqliteDatabase::~SqliteDatabase() {
    {
        // Setting the flag under the mutex keeps the loop from missing the wake-up between testing
        // it and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    if (lockFd_ >= 0) close(lockFd_);
}

std::unique_ptr<Session> SqliteDatabase::Connect() {
    return std::make_unique<SqliteSession>(path_, ownCheckpoints_.load());
}

void SqliteDatabase::CheckpointLoop() {
    std::unique_ptr<Session> session;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(250), [&] { return stopping_; });
        // The checkpoint runs unlocked so the destructor can set stopping_ meanwhile. A stop
        // during the wait still gets one last round before the loop ends.
        lock.unlock();
        try {
            if (!session) session = Connect();
            // PASSIVE never waits for readers or the writer; what it cannot copy now it
            // copies on a later round.
            session->Script("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const DbError&) {
            // A failed round is not fatal: the next one starts on a new connection.
            session.reset();
        }
        lock.lock();
    }
}

bool SqliteDatabase::TryLockOwner() {
    if (lockFd_ >= 0) return true;
    const std::string lockPath = path_ + ".owner";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw DbError("cannot create lock file " + lockPath, false);
    // LOCK_NB answers at once when another holder exists. The kernel drops the lock when the
    // descriptor closes, even after a crash, so a leftover file blocks nobody.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lockFd_ = fd;
    // Set before the thread starts, so the checkpointer's own session also opens with automatic
    // checkpoints off.
    ownCheckpoints_ = true;
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
    return true;
}
