#include "platform/sqlite/SqliteSalvage.h"

#include <sqlite3.h>

#include "platform/sqlite/SqliteRows.h"

namespace platform {

namespace {

void ReadInOrder(sqlite3* db, const char* sql, PreferenceValues& values) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) == SQLITE_OK) {
        sqlite_rows::ReadRows(select, values, "", false);
    }
    sqlite3_finalize(select);
}

}  // namespace

PreferenceValues SalvagePreferences(const std::filesystem::path& path) {
    PreferenceValues values;
    sqlite3* db = nullptr;
    const std::string uri = sqlite_rows::FileUri(path.string(), "mode=ro");
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        // A file shorter than its header says is refused unless the schema is treated as
        // writable (this connection is read-only: nothing is written); then the pages
        // present are read. Cells are size-checked so a garbage page is refused sooner.
        sqlite3_exec(db, "PRAGMA writable_schema=ON; PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
        ReadInOrder(db, "SELECT key, value FROM preferences ORDER BY key", values);
        ReadInOrder(db, "SELECT key, value FROM preferences ORDER BY key DESC", values);
    }
    sqlite3_close(db);
    return values;
}

}  // namespace platform
