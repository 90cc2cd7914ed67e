#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every preference key the game reads or writes, with its default. Integer keys hold
// 32-bit signed integers; "{0}" patterns are formatted with a decimal number by the
// helpers below. No key is ever deleted.
namespace PrefKeys {

// int: hints the player owns. Always through GameData::HintCount, which flushes.
inline constexpr std::string_view Hint = "hint";
inline constexpr std::int32_t HintDefault = 3;
// int 0-100: music and effects volumes in percent.
inline constexpr std::string_view BgmVolumn = "BgmVolumn";
inline constexpr std::string_view SoundFxVolumn = "SoundFxVolumn";
inline constexpr std::int32_t VolumnDefault = 100;
// int 0-2300: highest classic level cleared; never decreases.
inline constexpr std::string_view LastStage = "last_stage";
inline constexpr std::int32_t LastStageDefault = 0;
// int 1 once the gift of a level that is a multiple of 100 is collected.
inline constexpr std::string_view StageGiftPattern = "STAGE_GIFT_{0}";
// int: the review campaign last shown.
inline constexpr std::string_view ReviewedId = "reviewed_id";
// int 1 once the player has opened the social page.
inline constexpr std::string_view FacebookLike = "facebook_like";
// int 1-30; 0 or absent means unset.
inline constexpr std::string_view Avatar = "avatar";
inline constexpr std::int32_t AvatarDefault = 0;
inline constexpr std::int32_t AvatarMin = 1;
inline constexpr std::int32_t AvatarMax = 30;
// int: number of app starts.
inline constexpr std::string_view LaunchCount = "launch_count";
// text: decimal 100-ns ticks since 0001-01-01 UTC of the first start; "" until sent.
inline constexpr std::string_view FirstOpen = "FirstOpen";
// text: decimal tick count of the UTC midnight of the first start; absent until set.
inline constexpr std::string_view FirstInstall = "FirstInstall";
// int 1 once the retention event of that day is sent; presence only.
inline constexpr std::string_view StrictRetentionDay1 = "StrictRetentionDay1";
inline constexpr std::string_view StrictRetentionDay2 = "StrictRetentionDay2";
inline constexpr std::string_view StrictRetentionDay3 = "StrictRetentionDay3";
inline constexpr std::string_view StrictRetentionDay7 = "StrictRetentionDay7";
// int 0/1: the last automatic games-service sign-in failed.
inline constexpr std::string_view GameCenterFail = "GameCenterFail";
// int 1, per tournament id.
inline constexpr std::string_view TournamentSharedPattern = "tournament_{0}_shared";
inline constexpr std::string_view Tournament2MinPattern = "tournament_2min_{0}";
inline constexpr std::string_view TournamentTipPattern = "tournament_tip_{0}";

// The pattern with "{0}" replaced by the decimal form of `number`.
[[nodiscard]] inline std::string WithNumber(std::string_view pattern, std::int32_t number) {
    std::string key(pattern);
    const auto at = key.find("{0}");
    if (at != std::string::npos) {
        key.replace(at, 3, std::to_string(number));
    }
    return key;
}

[[nodiscard]] inline std::string StageGift(std::int32_t stage) { return WithNumber(StageGiftPattern, stage); }
[[nodiscard]] inline std::string TournamentShared(std::int32_t id) {
    return WithNumber(TournamentSharedPattern, id);
}
[[nodiscard]] inline std::string Tournament2Min(std::int32_t id) {
    return WithNumber(Tournament2MinPattern, id);
}
[[nodiscard]] inline std::string TournamentTip(std::int32_t id) {
    return WithNumber(TournamentTipPattern, id);
}

}  // namespace PrefKeys
