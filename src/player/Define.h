#pragma once

#include <cstdint>
#include <string_view>

// Game constants fixed at build time.
namespace Define {

// Number of classic levels; levels are numbered 1 to STAGE_MAX.
inline constexpr std::int32_t STAGE_MAX = 2300;
// Highest link-sound index; larger indices play this one.
inline constexpr std::int32_t LINK_SOUND_MAX = 21;

inline constexpr std::string_view LAST_CLEAR_STAGE = "last_stage";
inline constexpr std::string_view KEY_LAUNCH_COUNT = "launch_count";
inline constexpr std::string_view KEY_REVIEWED_ID = "reviewed_id";
inline constexpr std::string_view FACEBOOK_LIKE = "facebook_like";

// The store page where the player can review the game; a deployment setting that the
// review popup may override.
inline constexpr std::string_view ReviewUrl = "https://quillmere.example/review";

// Games-service identifiers, assigned by the games service to this game: the level
// leaderboard and one achievement for each hundredth level (100, 200, ... 2300).
inline constexpr std::string_view LEADER_BOARD_LEVEL = "CgkIqmEQuLBoard001";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_100 = "CgkIqmEQuAchvL0100";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_200 = "CgkIqmEQuAchvL0200";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_300 = "CgkIqmEQuAchvL0300";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_400 = "CgkIqmEQuAchvL0400";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_500 = "CgkIqmEQuAchvL0500";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_600 = "CgkIqmEQuAchvL0600";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_700 = "CgkIqmEQuAchvL0700";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_800 = "CgkIqmEQuAchvL0800";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_900 = "CgkIqmEQuAchvL0900";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1000 = "CgkIqmEQuAchvL1000";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1100 = "CgkIqmEQuAchvL1100";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1200 = "CgkIqmEQuAchvL1200";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1300 = "CgkIqmEQuAchvL1300";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1400 = "CgkIqmEQuAchvL1400";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1500 = "CgkIqmEQuAchvL1500";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1600 = "CgkIqmEQuAchvL1600";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1700 = "CgkIqmEQuAchvL1700";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1800 = "CgkIqmEQuAchvL1800";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_1900 = "CgkIqmEQuAchvL1900";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_2000 = "CgkIqmEQuAchvL2000";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_2100 = "CgkIqmEQuAchvL2100";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_2200 = "CgkIqmEQuAchvL2200";
inline constexpr std::string_view ACHIEVEMENT_LEVEL_2300 = "CgkIqmEQuAchvL2300";
inline constexpr std::string_view ACHIEVEMENT_LEVELS[23] = {
    ACHIEVEMENT_LEVEL_100, ACHIEVEMENT_LEVEL_200, ACHIEVEMENT_LEVEL_300, ACHIEVEMENT_LEVEL_400, ACHIEVEMENT_LEVEL_500,
    ACHIEVEMENT_LEVEL_600, ACHIEVEMENT_LEVEL_700, ACHIEVEMENT_LEVEL_800, ACHIEVEMENT_LEVEL_900, ACHIEVEMENT_LEVEL_1000,
    ACHIEVEMENT_LEVEL_1100, ACHIEVEMENT_LEVEL_1200, ACHIEVEMENT_LEVEL_1300, ACHIEVEMENT_LEVEL_1400, ACHIEVEMENT_LEVEL_1500,
    ACHIEVEMENT_LEVEL_1600, ACHIEVEMENT_LEVEL_1700, ACHIEVEMENT_LEVEL_1800, ACHIEVEMENT_LEVEL_1900, ACHIEVEMENT_LEVEL_2000,
    ACHIEVEMENT_LEVEL_2100, ACHIEVEMENT_LEVEL_2200, ACHIEVEMENT_LEVEL_2300};
// The achievement of `level` (ACHIEVEMENT_LEVEL_100 for 100 and so on); empty for a level
// that is not a multiple of 100 within 100..STAGE_MAX.
[[nodiscard]] constexpr std::string_view AchievementForLevel(std::int32_t level) {
    if (level < 100 || level > STAGE_MAX || level % 100 != 0) return {};
    return ACHIEVEMENT_LEVELS[level / 100 - 1];
}

}  // namespace Define
