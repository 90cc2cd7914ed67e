#pragma once

#include <string>
#include <string_view>

// The score server's request body, as the game sends it: a form with one field
// "params" holding standard Base64 of the compact JSON text, URL-encoded.
namespace WireFormat {

// "params=" followed by the URL-encoded Base64 of `compactJson`.
[[nodiscard]] std::string FormBody(std::string_view compactJson);

}  // namespace WireFormat
