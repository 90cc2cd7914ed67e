/*
 * Serves preferences from memory and mirrors them to one SQLite table. Opening the file ends in
 * one of four outcomes, which lead to normal use, replacement of a damaged file, reading without
 * saving, or memory only. After that, getters and setters work on values_ alone; setters also note
 * the key in dirty_, and Commit writes the dirty keys in one transaction. A null db_ marks a store
 * that cannot save: Flush then returns early, while reads and writes carry on in memory.
 */
#include "platform/sqlite/SqlitePreferenceStore.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <system_error>
#include <utility>

#include "platform/sqlite/SqliteFileAside.h"
#include "platform/sqlite/SqliteRows.h"
#include "platform/sqlite/SqliteSalvage.h"

namespace platform {

namespace {

// No declared type on `value`: SQLite keeps each value's own kind (INTEGER or TEXT), so a
// text that looks like a number stays a text.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kSelectAll = "SELECT key, value FROM preferences";

using sqlite_rows::ErrorText;

}  // namespace

// Only Ready leaves db_ and upsert_ fit for use. The other outcomes can leave a half-opened
// connection behind, so each of their branches closes it before doing anything else with the file.
SqlitePreferenceStore::SqlitePreferenceStore(std::filesystem::path path, int busyTimeoutMs)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs) {
    switch (OpenForWriting()) {
        case Outcome::Ready:
            return;
        case Outcome::Damaged:
            ReplaceDamaged();
            return;
        case Outcome::ReadOnly:
            OpenReadOnly();
            return;
        case Outcome::Unusable:
            FallBackToMemory(why_);
            return;
    }
}

// Flush needs the open connection and the prepared upsert, so it has to come before Close. Writes
// that fail to commit here are lost with the object.
SqlitePreferenceStore::~SqlitePreferenceStore() {
    Flush();
    Close();
}

// Reads the connection's error text first, so call it before any other SQLite call or Close
// replaces that text. The mask reduces an extended code to its primary one:
// SQLITE_READONLY_DIRECTORY is 1544, and 1544 & 0xFF is 8, SQLITE_READONLY. Codes not listed, such
// as a busy or full disk error, count as Unusable, so the file is not moved aside for them.
SqlitePreferenceStore::Outcome SqlitePreferenceStore::Fail(int code) {
    why_ = ErrorText(db_);
    switch (code & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return Outcome::Damaged;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return Outcome::ReadOnly;
        default:
            return Outcome::Unusable;
    }
}

SqlitePreferenceStore::Outcome SqlitePreferenceStore::OpenForWriting() {
    std::error_code error;
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), error);
        if (error) {
            why_ = error.message();
            return Outcome::Unusable;
        }
    }
    // SQLite usually hands back a connection even when opening fails, which is where Fail gets its
    // message; Close must still release it.
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        return Fail(rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    // A second process (or a backup tool) holding the file briefly should not fail a flush.
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    // Opening with READWRITE can succeed on a write-protected file, because SQLite then falls back
    // to read-only access, so success alone does not prove the file can be written.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        why_ = "the file cannot be written";
        return Outcome::ReadOnly;
    }
    // The journal mode answers a row; Exec ignores rows, so check the mode it reports.
    sqlite3_stmt* statement = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        wal = text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
    }
    sqlite3_finalize(statement);
    if (!wal) {
        const int code = sqlite3_extended_errcode(db_);
        // No error, yet a mode other than "wal" was reported. Fail would find no useful message on
        // the connection, so the reason is set by hand.
        if (code == SQLITE_OK) {
            why_ = "cannot switch to WAL";
            return Outcome::Unusable;
        }
        return Fail(code);
    }
    // The table must exist before the upsert is prepared, since preparing resolves its names. With
    // WAL, FULL syncs the log at each commit, which is what makes a flush durable.
    if (!Exec("PRAGMA synchronous=FULL") || !Exec(kSchema) ||
        sqlite3_prepare_v2(db_, kUpsert, -1, &upsert_, nullptr) != SQLITE_OK) {
        return Fail(sqlite3_extended_errcode(db_));
    }
    // A page the table scan below never reads (a free page, an inner page) can still be
    // damaged and fail a later commit; the check reads every page of this small file.
    statement = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
    }
    if (rc == SQLITE_ROW) {
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // A healthy file gives the single row "ok"; otherwise the first row describes a problem.
        // The text belongs to the statement, so it is copied into why_ before the finalize.
        if (verdict == nullptr || std::string_view(verdict) != "ok") {
            why_ = verdict != nullptr ? verdict : "the integrity check failed";
            sqlite3_finalize(statement);
            return Outcome::Damaged;
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW) {
        return Fail(sqlite3_extended_errcode(db_));
    }
    statement = nullptr;
    if (sqlite3_prepare_v2(db_, kSelectAll, -1, &statement, nullptr) != SQLITE_OK) {
        return Fail(sqlite3_extended_errcode(db_));
    }
    rc = sqlite_rows::ReadRows(statement, values_, path_.string(), true);
    sqlite3_finalize(statement);
    // SQLITE_DONE means the scan reached the end. Any other code goes through Fail, and rows
    // already loaded stay in values_ for ReplaceDamaged to keep.
    if (rc != SQLITE_DONE) {
        return Fail(rc);
    }
    return Outcome::Ready;
}

// Uses a local connection and leaves db_ null, so Flush does nothing and CanSaveProgress() is
// false. The loop never changes why_, so both log messages give the reason the writable open
// failed.
void SqlitePreferenceStore::OpenReadOnly() {
    Close();
    // A store in WAL mode needs its shared-memory index to be read; in a folder that cannot
    // be written that index cannot be created, and the file is read as it is on disk.
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        const std::string uri = sqlite_rows::FileUri(path_.string(), query);
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        sqlite3_stmt* select = nullptr;
        if (rc == SQLITE_OK) {
            rc = sqlite3_prepare_v2(db, kSelectAll, -1, &select, nullptr);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite_rows::ReadRows(select, values_, path_.string(), true);
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        if (rc == SQLITE_DONE) {
            readOnly_ = true;
            spdlog::warn("preference store {} is read-only ({}): its values are read, but progress cannot be "
                         "saved this run",
                         path_.string(), why_);
            return;
        }
    }
    FallBackToMemory(why_);
}

void SqlitePreferenceStore::ReplaceDamaged() {
    Close();
    // Copied because the second OpenForWriting can overwrite why_.
    const std::string damage = why_;
    // Keep what was read before the damage showed, add what a salvage read still finds.
    const PreferenceValues salvaged = SalvagePreferences(path_);
    for (const auto& [key, value] : salvaged.All()) {
        if (!values_.HasKey(key)) {
            values_.Set(key, value);
        }
    }
    std::string moveError;
    const auto aside = MoveStoreAside(path_, moveError);
    if (!aside) {
        FallBackToMemory("it is damaged (" + damage + ") and cannot be moved aside: " + moveError);
        return;
    }
    // Tried once only: a second Damaged outcome ends in memory instead of moving files aside
    // again.
    if (OpenForWriting() != Outcome::Ready) {
        FallBackToMemory("it was damaged (" + damage + ") and moved aside to " + aside->string() +
                         ", but a fresh store cannot be created: " + why_);
        return;
    }
    // The fresh table is empty, so every value has to be marked dirty or Commit would not write
    // it.
    for (const auto& [key, value] : values_.All()) {
        dirty_.insert(key);
    }
    spdlog::error("preference store {} is damaged ({}); it is kept as {} and a fresh store holds the {} values "
                  "still readable",
                  path_.string(), damage, aside->string(), values_.All().size());
    if (Commit()) {
        dirty_.clear();
    } else {
        LogCommitFailure();
    }
}

bool SqlitePreferenceStore::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The statement goes first, because sqlite3_close refuses a connection that still has unfinalized
// statements. Both calls accept null, so closing twice does nothing more.
void SqlitePreferenceStore::Close() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
}

// `why` may be a view of why_, so why_ must stay unchanged until the line is logged. Values
// already loaded remain available.
void SqlitePreferenceStore::FallBackToMemory(std::string_view why) {
    spdlog::error("preference store {} cannot be used ({}); preferences are kept in memory for this run",
                  path_.string(), why);
    Close();
}

std::int32_t SqlitePreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    return values_.GetInt(key, defaultValue);
}

void SqlitePreferenceStore::SetInt(std::string_view key, std::int32_t value) {
    values_.Set(key, value);
    // Only the key is noted, so setting one key to 1 and then 2 before a flush writes a single row
    // holding 2.
    dirty_.emplace(key);
}

std::string SqlitePreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    return values_.GetString(key, defaultValue);
}

void SqlitePreferenceStore::SetString(std::string_view key, std::string_view value) {
    values_.Set(key, std::string(value));
    dirty_.emplace(key);
}

bool SqlitePreferenceStore::HasKey(std::string_view key) const { return values_.HasKey(key); }

// Leaves dirty_ alone; the caller clears it only on true. IMMEDIATE takes the write lock at the
// start, so waiting for another process happens before any row is written.
bool SqlitePreferenceStore::Commit() {
    bool ok = Exec("BEGIN IMMEDIATE");
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        // Dereferenced unchecked: every key in dirty_ must also be in values_, which holds because
        // keys are marked only once their value is there.
        const PreferenceValue& value = values_.All().find(*it)->second;
        // A statement that has been stepped must be reset before it accepts new bindings.
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
        ok = sqlite3_bind_text(upsert_, 1, it->data(), static_cast<int>(it->size()), SQLITE_TRANSIENT) ==
             SQLITE_OK;
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            ok = ok && sqlite3_bind_int(upsert_, 2, *number) == SQLITE_OK;
        } else {
            const std::string& text = std::get<std::string>(value);
            ok = ok && sqlite3_bind_text(upsert_, 2, text.data(), static_cast<int>(text.size()),
                                         SQLITE_TRANSIENT) == SQLITE_OK;
        }
        ok = ok && sqlite3_step(upsert_) == SQLITE_DONE;
    }
    sqlite3_reset(upsert_);
    ok = ok && Exec("COMMIT");
    if (ok) {
        return true;
    }
    // Taken before the ROLLBACK, which would replace the error text.
    why_ = ErrorText(db_);
    // Autocommit is off only inside a transaction. If BEGIN failed, or SQLite already rolled back
    // by itself, as it can on a full disk, there is nothing to undo.
    if (sqlite3_get_autocommit(db_) == 0) {
        Exec("ROLLBACK");
    }
    return false;
}

// The flag is never cleared, so a failure that follows a later successful flush is not logged
// either.
void SqlitePreferenceStore::LogCommitFailure() {
    // The first failure of a run only: a full disk would otherwise log on every flush.
    if (!flushErrorLogged_) {
        spdlog::error("preference store {}: commit failed ({}); the writes stay pending", path_.string(), why_);
        flushErrorLogged_ = true;
    }
}

void SqlitePreferenceStore::Flush() {
    if (dirty_.empty() || db_ == nullptr) {
        return;
    }
    if (Commit()) {
        dirty_.clear();
        return;
    }
    LogCommitFailure();
}

}  // namespace platform
