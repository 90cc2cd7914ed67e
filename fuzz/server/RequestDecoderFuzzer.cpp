// Feeds arbitrary bytes to the score server's request decoder. The first byte picks the
// endpoint and what the rest is: the "params" text itself, a JSON text handed to the
// typed decoding, or raw bytes wrapped in valid Base64 so they reach the JSON parser.
// The decoder may refuse with ApiError only; any other exception escapes and is
// reported. An accepted request must carry exactly the values of its JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "api/ApiError.h"
#include "api/Base64.h"
#include "api/RequestDecoder.h"
#include "api/Requests.h"

namespace {

using nlohmann::json;

void Check(bool ok) {
    if (!ok) std::abort();
}

bool SameInt(const json& object, const char* member, std::int32_t value) {
    const auto found = object.find(member);
    return found != object.end() && found->is_number_integer() && found->get<std::int64_t>() == value;
}

bool CleanText(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// The typed request must match the endpoint and repeat the object's numbers.
void CheckAccepted(Endpoint endpoint, const json& object, const Request& request) {
    switch (endpoint) {
        case Endpoint::JoinTournament: {
            const auto* join = std::get_if<JoinRequest>(&request);
            Check(join != nullptr);
            Check(SameInt(object, "level", join->level) && SameInt(object, "avatar", join->avatar));
            Check(!join->deviceId.empty() && CleanText(join->deviceId) && CleanText(join->country));
            Check(!join->socialId || CleanText(*join->socialId));
            break;
        }
        case Endpoint::GetTournamentNewData:
        case Endpoint::RefreshTournamentRank: {
            const auto* query = std::get_if<TournamentQuery>(&request);
            Check(query != nullptr);
            Check(SameInt(object, "userId", query->userId) &&
                  SameInt(object, "tournamentId", query->tournamentId));
            break;
        }
        case Endpoint::FinishTournament: {
            const auto* finish = std::get_if<FinishRequest>(&request);
            Check(finish != nullptr);
            Check(SameInt(object, "tournamentId", finish->tournamentId) &&
                  SameInt(object, "userId", finish->userId) && SameInt(object, "score", finish->score));
            break;
        }
        case Endpoint::GetLeaderboard: {
            const auto* page = std::get_if<LeaderboardRequest>(&request);
            Check(page != nullptr);
            Check(SameInt(object, "range_from", page->rangeFrom) && SameInt(object, "userId", page->userId));
            break;
        }
        case Endpoint::ChangeAvatar: {
            const auto* avatar = std::get_if<AvatarRequest>(&request);
            Check(avatar != nullptr && SameInt(object, "avatar", avatar->avatar));
            break;
        }
        case Endpoint::SetNickName: {
            const auto* name = std::get_if<NameRequest>(&request);
            Check(name != nullptr && SameInt(object, "userId", name->userId));
            break;
        }
        case Endpoint::AcceptTournamentReward: {
            const auto* reward = std::get_if<RewardRequest>(&request);
            Check(reward != nullptr && SameInt(object, "rewardId", reward->rewardId));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto endpoint = static_cast<Endpoint>(data[0] % kEndpointCount);
    const int mode = (data[0] / kEndpointCount) % 3;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string params;
    if (mode == 0) {
        params = std::string(rest);
        // Whatever the decoder accepts as Base64 must survive a round trip.
        if (const auto bytes = DecodeBase64(params)) Check(DecodeBase64(EncodeBase64(*bytes)) == bytes);
    } else if (mode == 1) {
        const json object = json::parse(rest, nullptr, /*allow_exceptions=*/false);
        if (object.is_discarded()) return 0;
        params = EncodeBase64(object.dump());
    } else {
        params = EncodeBase64(rest);
        Check(DecodeBase64(params) == std::string(rest));
    }

    try {
        const json object = RequestDecoder::DecodeParams(params);
        Check(object.is_object());
        const Request request = RequestDecoder::FromJson(endpoint, object);
        CheckAccepted(endpoint, object, request);
    } catch (const ApiError& refused) {
        Check(refused.Code() != StatusCode::Ok);
    }
    return 0;
}
