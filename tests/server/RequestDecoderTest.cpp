#include <gtest/gtest.h>

#include "api/ApiError.h"
#include "api/Base64.h"
#include "api/RequestDecoder.h"

namespace {

using nlohmann::json;

StatusCode Refusal(Endpoint endpoint, const std::string& text) {
    try {
        (void)RequestDecoder::Decode(endpoint, EncodeBase64(text));
    } catch (const ApiError& error) {
        return error.Code();
    }
    return StatusCode::Ok;
}

TEST(RequestDecoder, ReadsEveryEndpointsMembers) {
    const auto finish = std::get<FinishRequest>(RequestDecoder::Decode(
        Endpoint::FinishTournament,
        EncodeBase64(R"({"tournamentId":3,"userId":2147483647,"score":-2147483648,"x":[1]})")));
    EXPECT_EQ(finish.tournamentId, 3);
    EXPECT_EQ(finish.userId, 2147483647);
    EXPECT_EQ(finish.score, -2147483648);

    const auto join = std::get<JoinRequest>(RequestDecoder::Decode(
        Endpoint::JoinTournament,
        EncodeBase64(
            R"({"social_id":"g1","name":"N","level":4,"country":"fr","avatar":9,"device_id":"d1","app_version":"2"})")));
    EXPECT_EQ(join.socialId, "g1");
    EXPECT_EQ(join.level, 4);
    EXPECT_EQ(join.avatar, 9);
    EXPECT_EQ(join.deviceId, "d1");
    EXPECT_EQ(join.appVersion, "2");
    EXPECT_EQ(join.platform, "");

    const auto noSocial = std::get<JoinRequest>(RequestDecoder::Decode(
        Endpoint::JoinTournament, EncodeBase64(R"({"social_id":"","level":0,"avatar":1,"device_id":"d"})")));
    EXPECT_FALSE(noSocial.socialId.has_value());

    const auto name = std::get<NameRequest>(
        RequestDecoder::Decode(Endpoint::SetNickName, EncodeBase64(R"({"userId":5,"name":" <b>x</b> "})")));
    EXPECT_EQ(name.name, " <b>x</b> ");
}

TEST(RequestDecoder, RefusesBadForms) {
    struct Case {
        Endpoint endpoint;
        std::string text;
        StatusCode code;
    };
    const Case cases[] = {
        {Endpoint::GetLeaderboard, "[]", StatusCode::NotAnObject},
        {Endpoint::GetLeaderboard, "\"s\"", StatusCode::NotAnObject},
        {Endpoint::GetLeaderboard, "{", StatusCode::NotAnObject},
        {Endpoint::GetLeaderboard, R"({"tournamentId":1,"userId":1})", StatusCode::BadMember},
        {Endpoint::GetLeaderboard, R"({"tournamentId":1,"userId":1,"range_from":true})",
         StatusCode::BadMember},
        {Endpoint::GetLeaderboard, R"({"tournamentId":1,"userId":1,"range_from":1.0})",
         StatusCode::BadMember},
        {Endpoint::ChangeAvatar, R"({"userId":1,"avatar":4294967296})", StatusCode::BadMember},
        {Endpoint::ChangeAvatar, R"({"userId":[1],"avatar":1})", StatusCode::BadMember},
        {Endpoint::AcceptTournamentReward, R"({"tournamentId":1,"userId":1,"rewardId":"7"})",
         StatusCode::BadMember},
        {Endpoint::SetNickName, R"({"userId":1})", StatusCode::BadMember},
        {Endpoint::JoinTournament, R"({"level":1,"avatar":1,"device_id":5})", StatusCode::BadMember},
        {Endpoint::JoinTournament, R"({"level":1,"avatar":1,"device_id":""})", StatusCode::BadMember},
        {Endpoint::JoinTournament,
         R"({"level":1,"avatar":1,"device_id":"d","country":"a-very-long-country-code"})",
         StatusCode::BadMember},
        {Endpoint::JoinTournament, R"({"level":1,"avatar":1,"device_id":"d","social_id":{}})",
         StatusCode::BadMember},
        {Endpoint::JoinTournament, R"({"avatar":1,"device_id":"d"})", StatusCode::BadMember},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal(c.endpoint, c.text), c.code) << c.text;
    EXPECT_THROW((void)RequestDecoder::DecodeParams("not base64"), ApiError);
}

TEST(RequestDecoder, MapsPathsToEndpoints) {
    EXPECT_EQ(EndpointFromPath("/tournament/finish_tournament"), Endpoint::FinishTournament);
    EXPECT_EQ(EndpointFromPath("/tournament/accept_tournament_reward"), Endpoint::AcceptTournamentReward);
    EXPECT_FALSE(EndpointFromPath("/tournament/").has_value());
    EXPECT_FALSE(EndpointFromPath("/tournament/finish_tournament/x").has_value());
    EXPECT_FALSE(EndpointFromPath("/finish_tournament").has_value());
}

}  // namespace
