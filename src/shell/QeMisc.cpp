/*
 * Encodes bytes as Base64, three bytes to four letters, and pads a shorter tail to a full group.
 */
#include "shell/QeMisc.h"

namespace QeMisc {

std::string EncodeBase64(std::string_view text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 letters.
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // Unsigned, because a negative char would give a negative table index.
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        const auto c = static_cast<unsigned char>(text[i + 2]);
        // "Man" (77, 97, 110) gives the indices 19, 22, 5 and 46, so "TWFu".
        out.push_back(kAlphabet[a >> 2]);
        out.push_back(kAlphabet[((a & 0x03) << 4) | (b >> 4)]);
        out.push_back(kAlphabet[((b & 0x0F) << 2) | (c >> 6)]);
        out.push_back(kAlphabet[c & 0x3F]);
    }
    // Neither branch runs when the length is a multiple of three, or zero.
    if (i + 1 == text.size()) {
        const auto a = static_cast<unsigned char>(text[i]);
        out.push_back(kAlphabet[a >> 2]);
        out.push_back(kAlphabet[(a & 0x03) << 4]);
        out += "==";
    } else if (i + 2 == text.size()) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        out.push_back(kAlphabet[a >> 2]);
        out.push_back(kAlphabet[((a & 0x03) << 4) | (b >> 4)]);
        out.push_back(kAlphabet[(b & 0x0F) << 2]);
        out.push_back('=');
    }
    return out;
}

}  // namespace QeMisc
