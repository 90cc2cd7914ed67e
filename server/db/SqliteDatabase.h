#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "db/Database.h"

// SQLite in WAL mode. Every connection runs with synchronous=FULL, so a committed
// transaction has been fsynced to the WAL before COMMIT returns: it survives a crash
// of the process and of the machine. busy_timeout lets the admin command write while
// the server runs. The owner lock is an flock on "PATH.owner".
//
// Once the owner lock is held, this process's sessions stop checkpointing inside
// COMMIT (a checkpoint fsyncs the database file and would stall the writer and every
// request waiting on it); a background thread runs passive checkpoints instead.
class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(std::string path);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    [[nodiscard]] Kind GetKind() const override { return Kind::Sqlite; }
    [[nodiscard]] std::unique_ptr<Session> Connect() override;
    [[nodiscard]] bool TryLockOwner() override;
    [[nodiscard]] std::string Describe() const override { return "sqlite:" + path_; }

private:
    void CheckpointLoop();

    std::string path_;
    int lockFd_ = -1;
    std::atomic<bool> ownCheckpoints_{false};
    std::thread checkpointer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};
