/*
 * Turns JSON text into a form body: Base64 first, then percent escapes for +, / and =, since a
 * bare + decodes to a space.
 */
#include "WireFormat.h"

#include "api/Base64.h"

#include <cstdint>

namespace WireFormat {

std::string FormBody(std::string_view compactJson) {
    std::string out = "params=";
    for (const char c : EncodeBase64(compactJson)) {
        if (c == '+') {
            out += "%2B";
        } else if (c == '/') {
            out += "%2F";
        } else if (c == '=') {
            out += "%3D";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace WireFormat
