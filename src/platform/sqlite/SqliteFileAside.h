#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Moves a damaged store file out of the way, keeping it: `prefs.db` becomes
// `prefs.db.damaged-<UTC yyyyMMddTHHmmssZ>` (with "-2", "-3"... when taken), a write-ahead
// log with content moves beside it under the same name (an empty one is removed), and
// the shared-memory index is removed, so a fresh store at `path` never replays the old log. Answers the new name, or
// nothing (with `error` set) when the file could not be moved.
[[nodiscard]] std::optional<std::filesystem::path> MoveStoreAside(const std::filesystem::path& path,
                                                                   std::string& error);

}  // namespace platform
