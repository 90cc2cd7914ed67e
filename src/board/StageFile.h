#pragma once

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

// Writes a stage as a level file: one line, no spaces, keys in field order, no line end.
[[nodiscard]] std::string Write(const Stage& stage);

}  // namespace StageFile
