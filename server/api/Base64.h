#pragma once

#include <optional>
#include <string>
#include <string_view>

// Strict standard Base64 (RFC 4648 alphabet, "=" padding, length a multiple of 4, no
// line breaks). Returns none for any other text. Pure.
[[nodiscard]] std::optional<std::string> DecodeBase64(std::string_view text);

// Standard Base64 with padding (for tests and tools).
[[nodiscard]] std::string EncodeBase64(std::string_view bytes);
