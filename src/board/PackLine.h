#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board/Stage.h"

// One level of a level pack as text: a header "boardSize,a,b,starCount", the
// separator ",,", and a body "holes;line;line;..." where the holes are separated by
// ":" and each line's cell indices by ",". Header fields a and b are not read.
namespace PackLine {

// Parses one pack line. Returns none, with a one-line reason in *error when given,
// for a header of fewer than four fields, a missing body, or a field that is not a
// decimal 32-bit integer. An empty hole element gives no holes.
[[nodiscard]] std::optional<Stage> Parse(std::string_view text, std::string* error = nullptr);

// Writes a stage as a pack line (no line end) with `a` and `b` in the unread header
// fields.
[[nodiscard]] std::string Format(const Stage& stage, long long a = 0, long long b = 0);

}  // namespace PackLine
