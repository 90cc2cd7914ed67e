/*
 * Turns raw score-server values into strings for labels and images. The number functions first
 * sort out values outside their range and return a fixed fallback, then format the rest. Names run
 * through a chain in which each step relies on the one before: repair the UTF-8, drop controls,
 * cut to length, escape markup.
 */
#include "tournament/TournamentText.h"

#include "engine/Format.h"
#include "engine/RichText.h"
#include "engine/Utf8.h"

namespace tournament_text {

namespace {

// Each byte that starts no valid character becomes U+FFFD.
std::string ValidUtf8(std::string_view text) {
    if (engine::IsValidUtf8(text)) return std::string(text);
    std::string valid;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The lead byte only suggests a length; a stray continuation byte keeps length 1 and fails
        // the validity check below.
        if (b0 >= 0xf0) length = 4;
        else if (b0 >= 0xe0) length = 3;
        else if (b0 >= 0xc0) length = 2;
        const std::string_view piece = text.substr(i, length);
        if (b0 >= 0x80 && (piece.size() != length || !engine::IsValidUtf8(piece))) {
            valid += "\xEF\xBF\xBD";
            // Advances one byte, not the guessed length, so good text after a broken lead
            // survives: E2 41 gives U+FFFD and then "A".
            ++i;
        } else {
            valid += piece;
            i += length;
        }
    }
    return valid;
}

// Valid UTF-8 without C1 controls (U+0080..U+009F) and U+2028/U+2029.
std::string WithoutWideControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // C1 controls are encoded C2 80 to C2 9F; C2 A0 and above are printable and stay.
        if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            ++i;
            continue;
        }
        if (b == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xa8 || last == 0xa9) {
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string ScoreText(std::int32_t hundredths, int hundredthsSize) {
    if (hundredths < 0 || hundredths > kMaxShownScore) {
        return engine::Format("--:--.<size={0}>--</size>", hundredthsSize);
    }
    const std::int32_t minutes = hundredths / 6000;
    const std::int32_t seconds = hundredths / 100 - minutes * 60;
    const std::int32_t rest = hundredths % 100;
    // Formats twice: the first pass fills in the size and turns doubled braces into single ones,
    // leaving placeholders for the time. 12345 hundredths then gives 2, 3 and 45, shown as 02:03
    // and 45.
    const std::string pattern = engine::Format("{{0:00}}:{{1:00}}.<size={0}>{{2:00}}</size>", hundredthsSize);
    return engine::Format(pattern, minutes, seconds, rest);
}

std::string RankText(std::int32_t rank) {
    if (rank <= 0) return "-";
    if (rank > kMaxShownRank) return engine::Format("{0}+", kMaxShownRank);
    return engine::Format("{0}", rank);
}

std::string AvatarSprite(std::int32_t avatar) {
    if (avatar < 1 || avatar > kAvatarCount) return std::string(kNeutralAvatar);
    return engine::Format("Avatar/{0}", avatar);
}

std::string NameText(std::string_view name) {
    std::string shown = WithoutWideControls(engine::WithoutControlCharacters(ValidUtf8(name)));
    if (engine::Utf8Length(shown) > kMaxShownNameCharacters) {
        // Keeps 23 characters plus the ellipsis, 24 in all. Escaping comes after the cut, so no
        // escape sequence is split or counted.
        shown = std::string(engine::Utf8Prefix(shown, kMaxShownNameCharacters - 1)) + "\xE2\x80\xA6";
    }
    return engine::RichText::Escape(shown);
}

}  // namespace tournament_text
