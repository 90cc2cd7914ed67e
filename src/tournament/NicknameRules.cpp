/*
 * Trims a typed name and tests it in steps, giving back the trimmed copy or nothing at the first
 * failed test. The order matters: trimming comes first so that white space at the ends is dropped
 * rather than refused, and the UTF-8 test precedes the tests that read characters.
 */
#include "tournament/NicknameRules.h"

#include "engine/Utf8.h"

namespace nickname_rules {

namespace {

// The range covers tab, line feed, vertical tab, form feed and carriage return.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Any C0 or C1 control character, DEL, or the line and paragraph separators.
bool HasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f) return true;
        // C1 controls take two bytes in UTF-8: U+0085 is C2 85 and is refused, while the no-break
        // space C2 A0 passes.
        if (b == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (b == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xa8 || last == 0xa9) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> Check(std::string_view typed) {
    std::size_t begin = 0;
    std::size_t end = typed.size();
    while (begin < end && IsAsciiSpace(typed[begin])) ++begin;
    while (end > begin && IsAsciiSpace(typed[end - 1])) --end;
    const std::string_view name = typed.substr(begin, end - begin);
    if (name.empty() || !engine::IsValidUtf8(name)) return std::nullopt;
    if (engine::Utf8Length(name) > kMaxCharacters) return std::nullopt;
    // "Ann" followed by a tab was trimmed and passes; a tab inside the name is refused here.
    if (HasControlCharacter(name)) return std::nullopt;
    if (name.starts_with("G*")) return std::nullopt;
    return std::string(name);
}

}  // namespace nickname_rules
