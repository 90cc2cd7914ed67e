/*
 * Copies key and value rows from a prepared SQLite statement into a PreferenceValues, and builds
 * the URI and error strings used around a connection. ReadRows only steps the statement; preparing
 * and finalizing it stay with the caller. SalvagePreferences runs it twice over one set of values,
 * forward and then backward, so rows stored by the first pass must survive the second.
 */
#include "platform/sqlite/SqliteRows.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>

namespace platform::sqlite_rows {

int ReadRows(sqlite3_stmt* select, PreferenceValues& values, std::string_view storeName, bool logSkipped) {
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (keyText == nullptr) {
            continue;
        }
        // The length is asked after the text, so it counts the UTF-8 bytes, and a key with an
        // embedded zero byte stays whole.
        std::string key(keyText, static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        if (values.HasKey(key)) {
            continue;
        }
        switch (sqlite3_column_type(select, 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 number = sqlite3_column_int64(select, 1);
                // Checked while still 64 bits wide: 2147483648 is skipped instead of wrapping to a
                // negative number.
                if (number < std::numeric_limits<std::int32_t>::min() ||
                    number > std::numeric_limits<std::int32_t>::max()) {
                    if (logSkipped) {
                        spdlog::warn("preference store {}: value of \"{}\" is out of range, ignored", storeName,
                                     key);
                    }
                    break;
                }
                values.Set(key, static_cast<std::int32_t>(number));
                break;
            }
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
                values.Set(key, std::string(text != nullptr ? text : "",
                                            static_cast<std::size_t>(sqlite3_column_bytes(select, 1))));
                break;
            }
            default:
                if (logSkipped) {
                    spdlog::warn("preference store {}: value of \"{}\" is neither integer nor text, ignored",
                                 storeName, key);
                }
                break;
        }
    }
    return rc;
}

// Bytes are taken as unsigned, so each half indexes kHex within 0 to 15. Path "a b?" with query
// "mode=ro" gives "file:a%20b%3F?mode=ro"; the query itself is not encoded.
std::string FileUri(std::string_view path, std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

// A failed open can leave a null handle when SQLite cannot allocate the connection.
std::string ErrorText(sqlite3* db) { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace platform::sqlite_rows
