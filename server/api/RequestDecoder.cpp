/*
 * Turns the "params" text of a request into a typed Request in two steps: DecodeParams undoes the
 * Base64 and parses a JSON object, then FromJson reads the members the endpoint needs.
 * EndpointFromPath supplies the endpoint from the URL path. Refusals are thrown as ApiError, and
 * the first member that fails decides the message, so the order of reads is visible to the client.
 * Members that are not read are ignored.
 */
#include "api/RequestDecoder.h"

#include <limits>

#include "api/ApiError.h"
#include "api/Base64.h"

namespace {

using nlohmann::json;

constexpr std::size_t kMaxIdLength = 128;
constexpr std::size_t kMaxTextLength = 256;

// Never returns, which lets callers use the found member right after a failed check would have
// refused it, without an else branch.
[[noreturn]] void Refuse(std::string_view member, std::string_view why) {
    throw ApiError(StatusCode::BadMember, "member \"" + std::string(member) + "\" " + std::string(why));
}

std::int32_t Int(const json& object, const char* member) {
    const auto found = object.find(member);
    if (found == object.end()) Refuse(member, "is missing");
    // A number written as 3.0 is stored as floating point and refused here, as are null and
    // numeric strings.
    if (!found->is_number_integer()) Refuse(member, "is not an integer");
    // Unsigned values are tested in their own type first. Read as int64, 18446744073709551615
    // would turn into -1 and pass the range test below.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            Refuse(member, "is outside int32");
        return static_cast<std::int32_t>(value);
    }
    const auto value = found->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        Refuse(member, "is outside int32");
    }
    return static_cast<std::int32_t>(value);
}

// A device or account text: bounded, without control characters (they have no place
// in these fields, and PostgreSQL cannot store NUL).
std::optional<std::string> OptionalText(const json& object, const char* member, std::size_t maxLength) {
    const auto found = object.find(member);
    // A missing member and an explicit null both count as absent; an empty string is returned as a
    // present, empty value.
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) Refuse(member, "is not a string");
    const auto& text = found->get_ref<const std::string&>();
    // The limit counts bytes, not characters, so non-ASCII text reaches it sooner.
    if (text.size() > maxLength) Refuse(member, "is too long");
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) Refuse(member, "contains a control character");
    }
    return text;
}

// For fields where absence and an empty string mean the same: both come back empty. A wrong type,
// excess length or a control character is still refused.
std::string Text(const json& object, const char* member, std::size_t maxLength) {
    return OptionalText(object, member, maxLength).value_or(std::string());
}

JoinRequest DecodeJoin(const json& object) {
    JoinRequest request;
    request.socialId = OptionalText(object, "social_id", kMaxIdLength);
    // Folds "" into absence, so a socialId that is present is never empty.
    if (request.socialId && request.socialId->empty()) request.socialId.reset();
    // The display name is only typed here; the server gives new players a placeholder.
    if (const auto found = object.find("name"); found != object.end() && !found->is_null()) {
        if (!found->is_string()) Refuse("name", "is not a string");
        request.name = found->get<std::string>();
    }
    request.level = Int(object, "level");
    request.country = Text(object, "country", 16);
    request.avatar = Int(object, "avatar");
    request.deviceId = Text(object, "device_id", kMaxIdLength);
    // Text has already turned a missing or null device_id into "", so this one test covers all
    // three cases.
    if (request.deviceId.empty()) Refuse("device_id", "is missing or empty");
    request.deviceModel = Text(object, "device_model", kMaxTextLength);
    request.platform = Text(object, "platform", kMaxTextLength);
    request.deviceOs = Text(object, "device_os", kMaxTextLength);
    request.osVersion = Text(object, "os_version", kMaxTextLength);
    request.language = Text(object, "language", kMaxTextLength);
    request.bundleId = Text(object, "bundle_id", kMaxTextLength);
    request.appVersion = Text(object, "app_version", kMaxTextLength);
    return request;
}

}  // namespace

std::string_view EndpointName(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::JoinTournament:
            return "join_tournament";
        case Endpoint::GetTournamentNewData:
            return "get_tournament_new_data";
        case Endpoint::RefreshTournamentRank:
            return "refresh_tournament_rank";
        case Endpoint::FinishTournament:
            return "finish_tournament";
        case Endpoint::GetLeaderboard:
            return "get_leaderboard";
        case Endpoint::ChangeAvatar:
            return "change_avatar";
        case Endpoint::SetNickName:
            return "set_nick_name";
        case Endpoint::AcceptTournamentReward:
            return "accept_tournament_reward";
    }
    // Reached only with a value that is none of the enumerators.
    return "";
}

std::optional<Endpoint> EndpointFromPath(std::string_view path) {
    constexpr std::string_view kPrefix = "/tournament/";
    // substr shortens the count for a path shorter than the prefix instead of throwing, so such a
    // path simply fails the comparison.
    if (path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    const std::string_view name = path.substr(kPrefix.size());
    // Searches by asking EndpointName for each value, so both directions share one list of names.
    // This needs the enumerators to run from 0 to kEndpointCount - 1.
    for (int i = 0; i < kEndpointCount; ++i) {
        const auto endpoint = static_cast<Endpoint>(i);
        // The match is exact: a different letter case, a trailing slash or an attached query
        // string gives none.
        if (EndpointName(endpoint) == name) return endpoint;
    }
    return std::nullopt;
}

nlohmann::json RequestDecoder::DecodeParams(std::string_view params) {
    const auto text = DecodeBase64(params);
    if (!text) throw ApiError(StatusCode::BadBase64);
    json object = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, broken JSON yields a discarded value, which is not an object either.
    // Malformed text and valid JSON such as [1] therefore get the same status.
    if (!object.is_object()) throw ApiError(StatusCode::NotAnObject);
    return object;
}

Request RequestDecoder::FromJson(Endpoint endpoint, const nlohmann::json& object) {
    // Checked again because FromJson can also be called with JSON that did not come through
    // DecodeParams.
    if (!object.is_object()) throw ApiError(StatusCode::NotAnObject);
    switch (endpoint) {
        case Endpoint::JoinTournament:
            return DecodeJoin(object);
        case Endpoint::GetTournamentNewData:
        case Endpoint::RefreshTournamentRank:
            // The values are matched to fields by position and share one type, so a swap would
            // compile unnoticed. Here userId comes first, while the finish, leaderboard and reward
            // requests start with tournamentId. Braces also guarantee left-to-right evaluation,
            // hence which bad member is reported.
            return TournamentQuery{Int(object, "userId"), Int(object, "tournamentId")};
        case Endpoint::FinishTournament:
            return FinishRequest{Int(object, "tournamentId"), Int(object, "userId"), Int(object, "score")};
        case Endpoint::GetLeaderboard:
            return LeaderboardRequest{Int(object, "tournamentId"), Int(object, "userId"),
                                      Int(object, "range_from")};
        case Endpoint::ChangeAvatar:
            return AvatarRequest{Int(object, "userId"), Int(object, "avatar")};
        case Endpoint::SetNickName: {
            NameRequest request{Int(object, "userId"), {}};
            const auto found = object.find("name");
            if (found == object.end()) Refuse("name", "is missing");
            // Null is refused here, unlike in a join, where it counts as no name.
            if (!found->is_string()) Refuse("name", "is not a string");
            request.name = found->get<std::string>();
            return request;
        }
        case Endpoint::AcceptTournamentReward:
            return RewardRequest{Int(object, "tournamentId"), Int(object, "userId"), Int(object, "rewardId")};
    }
    // Keeps an endpoint value outside the enumerators from running off the end without a return
    // value.
    throw ApiError(StatusCode::UnknownPath);
}
