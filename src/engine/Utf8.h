#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no sequence cut
// short, no overlong form, no surrogate half, nothing above U+10FFFF.
[[nodiscard]] bool IsValidUtf8(std::string_view text);
// Code points in valid UTF-8 text (bytes that start a character).
[[nodiscard]] std::size_t Utf8Length(std::string_view text);
// The first `maxCodePoints` characters of valid UTF-8 text, never a partial character.
[[nodiscard]] std::string_view Utf8Prefix(std::string_view text, std::size_t maxCodePoints);
// Byte length of valid UTF-8 text without its last character (0 for empty text).
[[nodiscard]] std::size_t Utf8DropLast(std::string_view text);
// `text` without C0 control characters (tab, line breaks, escape...) and DEL.
[[nodiscard]] std::string WithoutControlCharacters(std::string_view text);

}  // namespace engine
