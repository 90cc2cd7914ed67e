#include "tournament/TournamentText.h"

#include "engine/Format.h"
#include "engine/RichText.h"
#include "engine/Utf8.h"

namespace tournament_text {

std::string ScoreText(std::int32_t hundredths, int hundredthsSize) {
    const std::int32_t minutes = hundredths / 6000;
    const std::int32_t seconds = hundredths / 100 - minutes * 60;
    const std::int32_t rest = hundredths % 100;
    const std::string pattern = engine::Format("{{0:00}}:{{1:00}}.<size={0}>{{2:00}}</size>", hundredthsSize);
    return engine::Format(pattern, minutes, seconds, rest);
}

std::string AvatarSprite(std::int32_t avatar) {
    if (avatar < 1 || avatar > kAvatarCount) return std::string(kNeutralAvatar);
    return engine::Format("Avatar/{0}", avatar);
}

std::string NameText(std::string_view name) {
    std::string valid;
    if (engine::IsValidUtf8(name)) {
        valid = name;
    } else {
        // Each byte that starts no valid character becomes U+FFFD.
        for (std::size_t i = 0; i < name.size();) {
            std::size_t length = 1;
            const auto b0 = static_cast<unsigned char>(name[i]);
            if (b0 >= 0xf0) length = 4;
            else if (b0 >= 0xe0) length = 3;
            else if (b0 >= 0xc0) length = 2;
            const std::string_view piece = name.substr(i, length);
            if (b0 >= 0x80 && (piece.size() != length || !engine::IsValidUtf8(piece))) {
                valid += "\xEF\xBF\xBD";
                ++i;
            } else {
                valid += piece;
                i += length;
            }
        }
    }
    return engine::RichText::Escape(engine::WithoutControlCharacters(valid));
}

}  // namespace tournament_text
