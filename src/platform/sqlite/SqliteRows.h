#pragma once

#include <string>
#include <string_view>

#include "platform/headless/PreferenceValues.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sqlite_rows {

// Steps `select` (columns key, value) and adds every row it yields to `values`; a row
// whose value is out of the 32-bit range or neither integer nor text is skipped, with
// a warning naming `storeName` when `logSkipped`. Answers the last step's result code
// (SQLITE_DONE when every row was read). Values already in `values` are kept.
int ReadRows(sqlite3_stmt* select, PreferenceValues& values, std::string_view storeName, bool logSkipped);

// The "file:" URI of `path` for sqlite3_open_v2 with SQLITE_OPEN_URI, with `query`
// ("mode=ro", ...) appended. Characters with a meaning in a URI are percent-encoded.
[[nodiscard]] std::string FileUri(std::string_view path, std::string_view query);

// The connection's last error, or "out of memory" without a connection.
[[nodiscard]] std::string ErrorText(sqlite3* db);

}  // namespace platform::sqlite_rows
