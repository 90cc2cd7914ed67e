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

}  // namespace Define
