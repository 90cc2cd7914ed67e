#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whole-file reads and crash-safe whole-file writes for the desktop stand-ins' small
// records: the text goes to a temporary file beside the target, is flushed to disk and
// then renamed over the target, so a reader sees the old file or the new one, never a
// half-written one.
namespace DurableFile {

// The file's contents; none when it does not exist or cannot be read.
[[nodiscard]] std::optional<std::string> Read(const std::filesystem::path& path);
// Writes `text` (creating the folder when needed). False, with the reason in *error,
// when the folder or the file cannot be written; the old file then stays as it was.
// Without `sync` the rename is still atomic but the data may reach the disk later
// (for records that are rebuilt anyway and written often).
bool Write(const std::filesystem::path& path, std::string_view text, std::string* error, bool sync = true);

}  // namespace DurableFile

}  // namespace platform
