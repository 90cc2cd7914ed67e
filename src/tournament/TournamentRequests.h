#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tournament {

// The score server's endpoint paths; the full URL is the base address followed by one.
namespace endpoint {
inline constexpr std::string_view kJoinTournament = "/tournament/join_tournament";
inline constexpr std::string_view kGetTournamentNewData = "/tournament/get_tournament_new_data";
inline constexpr std::string_view kRefreshTournamentRank = "/tournament/refresh_tournament_rank";
inline constexpr std::string_view kFinishTournament = "/tournament/finish_tournament";
inline constexpr std::string_view kGetLeaderboard = "/tournament/get_leaderboard";
inline constexpr std::string_view kChangeAvatar = "/tournament/change_avatar";
inline constexpr std::string_view kSetNickName = "/tournament/set_nick_name";
inline constexpr std::string_view kAcceptTournamentReward = "/tournament/accept_tournament_reward";
}  // namespace endpoint

// The base address followed directly by the endpoint path.
[[nodiscard]] std::string EndpointUrl(std::string_view baseUrl, std::string_view path);

// The games-service player, present only while signed in.
struct SignedInPlayer {
    std::string socialId;
    std::string name;
};

// Everything a join request carries, as the platform reports it; the request lower-cases
// the country and normalises the device id itself. `avatar` is the player's avatar as
// AvatarChoice decides it.
struct JoinRequestFields {
    std::optional<SignedInPlayer> signedIn;
    std::int32_t level = 0;
    std::string country;
    std::int32_t avatar = 0;
    std::string deviceId;
    std::string deviceModel;
    std::string platform;
    std::string deviceOs;
    std::string osVersion;
    std::string language;
    std::string bundleId;
    std::string appVersion;
};

// Request objects with their members in wire order. "social_id" and "name" appear
// only for a signed-in player; the join's "country" is lower-cased and its
// "device_id" goes through NormaliseDeviceId.
[[nodiscard]] nlohmann::ordered_json MakeJoinRequest(const JoinRequestFields& fields);
// get_tournament_new_data and refresh_tournament_rank: "userId", "tournamentId".
[[nodiscard]] nlohmann::ordered_json MakeUserTournamentRequest(std::int32_t userId,
                                                               std::int32_t tournamentId);
[[nodiscard]] nlohmann::ordered_json MakeFinishRequest(std::int32_t tournamentId, std::int32_t userId,
                                                       std::int32_t score);
[[nodiscard]] nlohmann::ordered_json MakeLeaderboardRequest(std::int32_t tournamentId, std::int32_t userId,
                                                            std::int32_t rangeFrom);
[[nodiscard]] nlohmann::ordered_json MakeChangeAvatarRequest(std::int32_t userId, std::int32_t avatar);
[[nodiscard]] nlohmann::ordered_json MakeSetNickNameRequest(std::int32_t userId, const std::string& name);
[[nodiscard]] nlohmann::ordered_json MakeAcceptRewardRequest(std::int32_t tournamentId, std::int32_t userId,
                                                             std::int32_t rewardId);

// The join's "device_id": the platform identifier with every "-" removed, lower-cased.
[[nodiscard]] std::string NormaliseDeviceId(std::string_view platformId);

}  // namespace tournament
