#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/Stage.h"

// The level file: one compact JSON object with the keys "boardSize", "starCount",
// "lines" (objects with one key "line") and "hiddenSpots", in that order.
namespace StageFile {

// Parses a level file. Keys match exactly and unknown keys are ignored; a missing key
// leaves its field as a new Stage has it. Returns none for text that is not a JSON
// object or whose known keys have the wrong type (numbers must be int32 integers).
[[nodiscard]] std::optional<Stage> Parse(std::string_view text);

// Like Parse, but on failure stores a one-line reason in *error.
[[nodiscard]] std::optional<Stage> Parse(std::string_view text, std::string* error);

// Limits of a level the game plays and the tools accept. The largest shipped level
// file is under 2 KB; anything near these limits is not a level.
inline constexpr std::size_t kMaxFileBytes = 256 * 1024;
inline constexpr std::int32_t kMinBoardSize = 5;
inline constexpr std::int32_t kMaxBoardSize = 15;

// Reads a file's text, at most kMaxFileBytes: a larger file (or an endless one such
// as /dev/zero) is refused after kMaxFileBytes + 1 bytes. On failure stores a one-line
// reason in *error.
[[nodiscard]] std::optional<std::string> ReadText(const std::string& path, std::string* error);

// Parses a level as the game plays it: text of at most kMaxFileBytes, a board size
// from kMinBoardSize to kMaxBoardSize, at least one line, and every index on the board
// (CheckStageFitsBoard). On failure stores a one-line reason in *error.
[[nodiscard]] std::optional<Stage> Load(std::string_view text, std::string* error);

// ReadText, then Load.
[[nodiscard]] std::optional<Stage> LoadFile(const std::string& path, std::string* error);

// Writes a stage as a level file: one line, no spaces, keys in field order, no line end.
[[nodiscard]] std::string Write(const Stage& stage);

}  // namespace StageFile
