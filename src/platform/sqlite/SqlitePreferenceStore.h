#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "platform/PreferenceStore.h"
#include "platform/headless/PreferenceValues.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The player's preferences in a SQLite file (WAL journal, synchronous=FULL), one table
// of key -> integer or text. Every value is loaded into memory when the store opens and
// reads are served from there; writes change memory at once and are committed in one
// transaction by Flush, OnPause and the destructor.
//
// What it keeps when the file is not a healthy store, each with one log line:
// - damaged (not a database, truncated, unreadable pages): the file is moved aside and
//   kept, a fresh store is created at the same path, and every value still readable is
//   written to it;
// - read-only (the file or its folder cannot be written): its values are read, writes
//   stay in memory, CanSaveProgress() is false;
// - unusable (cannot be read or created at all): the store works in memory only.
class SqlitePreferenceStore final : public PreferenceStore {
public:
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    // Opens (or creates) the store at `path`, creating missing parent folders. A flush waits
    // up to `busyTimeoutMs` for another process that holds the file's write lock.
    explicit SqlitePreferenceStore(std::filesystem::path path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    // Commits unflushed writes, then closes the file.
    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    [[nodiscard]] std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override;
    void SetInt(std::string_view key, std::int32_t value) override;
    [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue) const override;
    void SetString(std::string_view key, std::string_view value) override;
    [[nodiscard]] bool HasKey(std::string_view key) const override;
    // Commits every write not yet committed, durably, before it returns. On a write error
    // it logs one line and keeps the writes pending, so the next flush retries them.
    void Flush() override;
    [[nodiscard]] bool CanSaveProgress() const override { return db_ != nullptr; }

    // False when the store keeps its values in memory only (read-only or unusable file).
    [[nodiscard]] bool IsPersistent() const { return db_ != nullptr; }
    // True when the file was read but cannot be written.
    [[nodiscard]] bool IsReadOnly() const { return readOnly_; }
    [[nodiscard]] bool HasUnflushedWrites() const { return !dirty_.empty(); }
    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

private:
    enum class Outcome { Ready, Damaged, ReadOnly, Unusable };

    // Opens the file for writing and loads every value; on failure `why_` says why.
    Outcome OpenForWriting();
    Outcome Fail(int code);
    void OpenReadOnly();
    // Moves the damaged file aside and starts a fresh store holding every value read.
    void ReplaceDamaged();
    // One transaction writing every dirty key; false (and rolled back) on failure.
    bool Commit();
    void LogCommitFailure();
    bool Exec(const char* sql);
    void Close();
    void FallBackToMemory(std::string_view why);

    std::filesystem::path path_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    PreferenceValues values_;
    std::set<std::string, std::less<>> dirty_;
    std::string why_;
    bool readOnly_ = false;
    bool flushErrorLogged_ = false;
};

}  // namespace platform
