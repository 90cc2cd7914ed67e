#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reading one field of a posted form, in either encoding the game uses.
namespace form {

// The value of `name` in an application/x-www-form-urlencoded body, decoded. Splits
// each pair at its first "=", so an unescaped "=" of Base64 padding stays in the value.
[[nodiscard]] std::optional<std::string> UrlEncodedField(std::string_view body, std::string_view name);

// True when the Content-Type names multipart/form-data.
[[nodiscard]] bool IsMultipart(std::string_view contentType);

// The content of the part named `name` in a multipart/form-data body whose boundary is
// given in `contentType`; none when the boundary or the part is missing or malformed.
[[nodiscard]] std::optional<std::string> MultipartField(std::string_view contentType, std::string_view body,
                                                        std::string_view name);

}  // namespace form
