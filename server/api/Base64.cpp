/*
 * Converts between bytes and Base64 text through 24-bit groups: three bytes on one side, four
 * 6-bit characters on the other. Both directions share kAlphabet, where a character's position is
 * its value; the decoder uses the inverse table built from it at compile time. The functions keep
 * no state between calls, and only decoding can fail.
 */
#include "api/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeTable() {
    std::array<std::int8_t, 256> table{};
    // Zero is the value of 'A', so characters outside the alphabet need a separate mark. '=' keeps
    // -1 too and is handled before the lookup.
    for (auto& entry : table) entry = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
    // Empty text passes this test and decodes to an empty string, which differs from none.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=') {
                // Padding only at the end of the last group, at most two, never first.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                values[k] = 0;
                continue;
            }
            // Once padding has begun, only more padding may follow: "QQ=A" is refused here.
            if (padding > 0) return std::nullopt;
            const int value = kTable[static_cast<unsigned char>(c)];
            if (value < 0) return std::nullopt;
            values[k] = value;
        }
        // The first character supplies the highest six bits. "TWFu" has the values 19, 22, 5 and
        // 46, giving 0x4D616E, the bytes of "Man".
        const std::uint32_t group =
            (static_cast<std::uint32_t>(values[0]) << 18) | (static_cast<std::uint32_t>(values[1]) << 12) |
            (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
        out.push_back(static_cast<char>((group >> 16) & 0xff));
        // One '=' leaves two real bytes in the group and two leave one, so the zeros put in for
        // padding never reach the output as extra bytes.
        if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(group & 0xff));
    }
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and spill ones
        // over the rest of the group.
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        // A lone byte "A" fills two characters and is padded to "QQ=="; two bytes fill three and
        // take one '='.
        out.push_back(n > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back(n > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}
