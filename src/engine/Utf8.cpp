/*
 * Checks, counts and cuts UTF-8 text by byte pattern, without decoding it except during
 * validation. The counting and cutting functions rely on one fact: every character has exactly one
 * byte that is not a continuation byte. They do not validate, so their results are meaningful only
 * for text that IsValidUtf8 accepts.
 */
#include "engine/Utf8.h"

#include <cstdint>

namespace engine {
namespace {
// Continuation bytes have the bit form 10xxxxxx, 0x80 to 0xBF.
bool IsContinuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }
}  // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        // Lowest code point that needs this sequence length. C0 80 decodes to 0, below 0x80, and
        // is rejected as overlong.
        std::uint32_t smallest = 0;
        if (lead < 0x80U) {
            ++i;
            continue;
        }
        if ((lead & 0xE0U) == 0xC0U) {
            extra = 1;
            point = lead & 0x1FU;
            smallest = 0x80U;
        } else if ((lead & 0xF0U) == 0xE0U) {
            extra = 2;
            point = lead & 0x0FU;
            smallest = 0x800U;
        } else if ((lead & 0xF8U) == 0xF0U) {
            extra = 3;
            point = lead & 0x07U;
            smallest = 0x10000U;
        } else {
            return false;  // a continuation byte first, or 0xF8..0xFF
        }
        // The remaining count includes the lead byte, so a three-byte sequence (extra = 2) needs
        // at least 3 bytes left.
        if (text.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(c)) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            point = (point << 6U) | (c & 0x3FU);
        }
        if (point < smallest || point > 0x10FFFFU || (point >= 0xD800U && point <= 0xDFFFU)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t points = 0;
    for (const char c : text) {
        if (!IsContinuation(static_cast<unsigned char>(c))) {
            ++points;
        }
    }
    return points;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxCodePoints) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            // Tested only at a lead byte, so the last kept character retains all its continuation
            // bytes. The result is a view into the caller's memory.
            if (points == maxCodePoints) {
                return text.substr(0, i);
            }
            ++points;
        }
    }
    return text;
}

std::size_t Utf8DropLast(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    std::size_t end = text.size() - 1;
    // Stops at index 0 even if that byte is a continuation byte, so the index cannot wrap.
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) {
        --end;
    }
    return end;
}

std::string WithoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Compared as unsigned, so bytes from 0x80 up pass and multi-byte characters stay whole.
        if (b >= 0x20U && b != 0x7FU) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace engine
