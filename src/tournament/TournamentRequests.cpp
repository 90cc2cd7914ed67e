/*
 * Builds the JSON bodies and addresses of the score server's requests from plain values, without
 * sending or keeping anything. Each builder starts from an empty object and adds members one after
 * another; ordered_json keeps that insertion order, so the order of the assignments is the order
 * on the wire. Only the join request alters its input, through lower-casing and NormaliseDeviceId.
 */
#include "tournament/TournamentRequests.h"

#include <cctype>

namespace tournament {

// No separator is added or removed: the path brings the leading "/", so a base ending in "/" would
// give a double one.
std::string EndpointUrl(std::string_view baseUrl, std::string_view path) {
    std::string url(baseUrl);
    url += path;
    return url;
}

nlohmann::ordered_json MakeJoinRequest(const JoinRequestFields& f) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // When nobody is signed in, both members are left out entirely rather than sent empty or null.
    if (f.signedIn) {
        j["social_id"] = f.signedIn->socialId;
        j["name"] = f.signedIn->name;
    }
    j["level"] = f.level;
    std::string country = f.country;
    for (char& c : country) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can be, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    j["country"] = country;
    j["avatar"] = f.avatar;
    j["device_id"] = NormaliseDeviceId(f.deviceId);
    j["device_model"] = f.deviceModel;
    j["platform"] = f.platform;
    j["device_os"] = f.deviceOs;
    j["os_version"] = f.osVersion;
    j["language"] = f.language;
    j["bundle_id"] = f.bundleId;
    j["app_version"] = f.appVersion;
    return j;
}

nlohmann::ordered_json MakeUserTournamentRequest(std::int32_t userId, std::int32_t tournamentId) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["userId"] = userId;
    j["tournamentId"] = tournamentId;
    return j;
}

// The tournament comes before the user here, in the parameters as in the body, the reverse of
// MakeUserTournamentRequest; both are int32, so swapped arguments would compile.
nlohmann::ordered_json MakeFinishRequest(std::int32_t tournamentId, std::int32_t userId, std::int32_t score) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["tournamentId"] = tournamentId;
    j["userId"] = userId;
    j["score"] = score;
    return j;
}

nlohmann::ordered_json MakeLeaderboardRequest(std::int32_t tournamentId, std::int32_t userId,
                                              std::int32_t rangeFrom) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["tournamentId"] = tournamentId;
    j["userId"] = userId;
    j["range_from"] = rangeFrom;
    return j;
}

nlohmann::ordered_json MakeChangeAvatarRequest(std::int32_t userId, std::int32_t avatar) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["userId"] = userId;
    j["avatar"] = avatar;
    return j;
}

nlohmann::ordered_json MakeSetNickNameRequest(std::int32_t userId, const std::string& name) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["userId"] = userId;
    j["name"] = name;
    return j;
}

nlohmann::ordered_json MakeAcceptRewardRequest(std::int32_t tournamentId, std::int32_t userId,
                                               std::int32_t rewardId) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["tournamentId"] = tournamentId;
    j["userId"] = userId;
    j["rewardId"] = rewardId;
    return j;
}

// Drops dashes and lower-cases the rest in one pass, so "AB-12-Cd" becomes "ab12cd"; an empty
// identifier stays empty.
std::string NormaliseDeviceId(std::string_view platformId) {
    std::string out;
    out.reserve(platformId.size());
    for (char c : platformId) {
        if (c != '-') {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

}  // namespace tournament
