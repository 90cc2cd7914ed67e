#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Texts and picture names the tournament views show. Every value may come from the
// score server, so each reader keeps what it shows sensible for any number or text.
namespace tournament_text {

inline constexpr std::int32_t kAvatarCount = 30;
// Shown for an avatar number outside 1..30 (a record from the server may hold any).
inline constexpr std::string_view kNeutralAvatar = "Sprites/avatar_neutral";
// Longest name shown whole; the server accepts 20 characters, a longer one is cut.
inline constexpr std::size_t kMaxShownNameCharacters = 24;
// Longest time shown: 999:59.99 (a run is minutes long; more is not a real time).
inline constexpr std::int32_t kMaxShownScore = 999 * 6000 + 5999;

// "mm:ss.<size=N>hh</size>" of a time in hundredths: minutes = t / 6000 (not capped at
// two digits), seconds = t / 100 - minutes * 60, hundredths = t % 100. A negative time
// or one above kMaxShownScore shows "--:--.<size=N>--</size>".
[[nodiscard]] std::string ScoreText(std::int32_t hundredths, int hundredthsSize);
// Highest rank shown as a number; any higher one shows "999999+".
inline constexpr std::int32_t kMaxShownRank = 999999;

// A rank in plain decimal; "-" while there is none (0 or less).
[[nodiscard]] std::string RankText(std::int32_t rank);
// The picture of avatar `avatar`: "Avatar/{0}" for 1..30, the neutral picture otherwise.
[[nodiscard]] std::string AvatarSprite(std::int32_t avatar);
// A player's name as a label shows it: as written, with markup escaped, control
// characters (C0, C1, line and paragraph separators) dropped, invalid UTF-8 replaced
// and a name longer than kMaxShownNameCharacters cut with "…", so another player's
// name can never style, break or overrun a label.
[[nodiscard]] std::string NameText(std::string_view name);

}  // namespace tournament_text
