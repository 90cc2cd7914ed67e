#include "platform/sqlite/SqlitePreferenceStore.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <limits>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// No declared type on `value`: SQLite keeps each value's own kind (INTEGER or TEXT), so a
// text that looks like a number stays a text.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

std::string ErrorText(sqlite3* db) { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace

SqlitePreferenceStore::SqlitePreferenceStore(std::filesystem::path path, int busyTimeoutMs)
    : path_(std::move(path)) {
    if (!Open(busyTimeoutMs)) {
        return;
    }
    if (!Load()) {
        FallBackToMemory(ErrorText(db_));
    }
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    Flush();
    Close();
}

bool SqlitePreferenceStore::Open(int busyTimeoutMs) {
    std::error_code error;
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), error);
        if (error) {
            FallBackToMemory(error.message());
            return false;
        }
    }
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        FallBackToMemory(ErrorText(db_));
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    // A second process (or a backup tool) holding the file briefly should not fail a flush.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // The journal mode answers a row; Exec ignores rows, so check the mode it reports.
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(mode, 0);
        wal = text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
    }
    sqlite3_finalize(mode);
    if (!wal) {
        FallBackToMemory(std::string("cannot switch to WAL: ") + ErrorText(db_));
        return false;
    }
    if (!Exec("PRAGMA synchronous=FULL") || !Exec(kSchema)) {
        FallBackToMemory(ErrorText(db_));
        return false;
    }
    if (sqlite3_prepare_v2(db_, kUpsert, -1, &upsert_, nullptr) != SQLITE_OK) {
        FallBackToMemory(ErrorText(db_));
        return false;
    }
    return true;
}

bool SqlitePreferenceStore::Load() {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM preferences", -1, &select, nullptr) != SQLITE_OK) {
        return false;
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (keyText == nullptr) {
            continue;
        }
        std::string key(keyText, static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        switch (sqlite3_column_type(select, 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 number = sqlite3_column_int64(select, 1);
                if (number < std::numeric_limits<std::int32_t>::min() ||
                    number > std::numeric_limits<std::int32_t>::max()) {
                    spdlog::warn("preference store {}: value of \"{}\" is out of range, ignored",
                                 path_.string(), key);
                    break;
                }
                values_.Set(key, static_cast<std::int32_t>(number));
                break;
            }
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
                values_.Set(key, std::string(text != nullptr ? text : "",
                                             static_cast<std::size_t>(sqlite3_column_bytes(select, 1))));
                break;
            }
            default:
                spdlog::warn("preference store {}: value of \"{}\" is neither integer nor text, ignored",
                             path_.string(), key);
                break;
        }
    }
    sqlite3_finalize(select);
    return rc == SQLITE_DONE;
}

bool SqlitePreferenceStore::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqlitePreferenceStore::Close() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
}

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

void SqlitePreferenceStore::Flush() {
    if (dirty_.empty() || db_ == nullptr) {
        return;
    }
    bool ok = Exec("BEGIN IMMEDIATE");
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const PreferenceValue& value = values_.All().find(*it)->second;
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
    if (!ok) {
        // Log the first failure of a run only: a full disk would otherwise log on every flush.
        if (!flushErrorLogged_) {
            spdlog::error("preference store {}: commit failed ({}); the writes stay pending", path_.string(),
                          ErrorText(db_));
            flushErrorLogged_ = true;
        }
        if (sqlite3_get_autocommit(db_) == 0) {
            Exec("ROLLBACK");
        }
        return;
    }
    dirty_.clear();
}

}  // namespace platform
