#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Texts and picture names the tournament views show.
namespace tournament_text {

inline constexpr std::int32_t kAvatarCount = 30;
// Shown for an avatar number outside 1..30 (a record from the server may hold any).
inline constexpr std::string_view kNeutralAvatar = "Sprites/avatar_neutral";

// "mm:ss.<size=N>hh</size>" of a time in hundredths: minutes = t / 6000 (not capped at
// two digits), seconds = t / 100 - minutes * 60, hundredths = t % 100.
[[nodiscard]] std::string ScoreText(std::int32_t hundredths, int hundredthsSize);
// The picture of avatar `avatar`: "Avatar/{0}" for 1..30, the neutral picture otherwise.
[[nodiscard]] std::string AvatarSprite(std::int32_t avatar);
// A player's name as a label shows it: as written, with markup escaped and control
// characters and invalid UTF-8 replaced, so another player's name can never style or
// break a label.
[[nodiscard]] std::string NameText(std::string_view name);

}  // namespace tournament_text
