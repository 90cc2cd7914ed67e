#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The eight tournament endpoints under "/tournament/".
enum class Endpoint {
    JoinTournament,
    GetTournamentNewData,
    RefreshTournamentRank,
    FinishTournament,
    GetLeaderboard,
    ChangeAvatar,
    SetNickName,
    AcceptTournamentReward,
};

inline constexpr int kEndpointCount = 8;

// "join_tournament" etc.; the path is "/tournament/" followed by this name.
[[nodiscard]] std::string_view EndpointName(Endpoint endpoint);

// The endpoint served at `path`, or none.
[[nodiscard]] std::optional<Endpoint> EndpointFromPath(std::string_view path);

// Typed requests, one per endpoint, as the decoder hands them to the service.
struct JoinRequest {
    std::optional<std::string> socialId;  // absent when the player is not signed in
    std::optional<std::string> name;      // the games-service display name, when signed in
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

// get_tournament_new_data and refresh_tournament_rank.
struct TournamentQuery {
    std::int32_t userId = 0;
    std::int32_t tournamentId = 0;
};

struct FinishRequest {
    std::int32_t tournamentId = 0;
    std::int32_t userId = 0;
    std::int32_t score = 0;
};

struct LeaderboardRequest {
    std::int32_t tournamentId = 0;
    std::int32_t userId = 0;
    std::int32_t rangeFrom = 0;
};

struct AvatarRequest {
    std::int32_t userId = 0;
    std::int32_t avatar = 0;
};

struct NameRequest {
    std::int32_t userId = 0;
    std::string name;  // as sent; the service trims and checks it
};

struct RewardRequest {
    std::int32_t tournamentId = 0;
    std::int32_t userId = 0;
    std::int32_t rewardId = 0;
};

using Request = std::variant<JoinRequest, TournamentQuery, FinishRequest, LeaderboardRequest, AvatarRequest,
                             NameRequest, RewardRequest>;
