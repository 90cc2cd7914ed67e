/*
 * Checks the exact JSON text that the request builders produce, because member order is part of
 * what is compared. Each test builds a request, and most print it through
 * WireClient::PrintCompact, so a renamed, missing or reordered member changes the string and
 * fails. The last test also checks how a server address and an endpoint path are joined.
 */
#include <gtest/gtest.h>

#include "tournament/TournamentRequests.h"
#include "tournament/WireClient.h"
#include "SampleJoin.h"

namespace {

using namespace tournament;

JoinRequestFields TypicalJoin() { return SampleJoin(); }

TEST(TournamentRequests, JoinCarriesItsMembersInWireOrder) {
    auto f = TypicalJoin();
    EXPECT_EQ(
        WireClient::PrintCompact(MakeJoinRequest(f)),
        R"({"level":120,"country":"de","avatar":17,"device_id":"6f9619ff8b86d011b42d00c04fc964ff",)"
        R"("device_model":"Desktop PC","platform":"Linux","device_os":"Linux 6.1.0-13-amd64 x86_64",)"
        R"("os_version":"6.1.0","language":"English","bundle_id":"com.quillmere.game","app_version":"1.0.0"})");
    // Setting signedIn puts social_id and name ahead of level; without it both members are absent,
    // as the first comparison shows.
    f.signedIn = SignedInPlayer{"g:1234", "Ada"};
    const std::string text = WireClient::PrintCompact(MakeJoinRequest(f));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the members after level were compared above.
    EXPECT_EQ(text.rfind(R"({"social_id":"g:1234","name":"Ada","level":120,)", 0), 0u) << text;
    // A full join does not fit the URL-encoded limit.
    EXPECT_EQ(WireClient::BuildPost("u", MakeJoinRequest(f)).kind, platform::FormKind::Multipart);
}

TEST(TournamentRequests, JoinLowerCasesTheCountryAndNormalisesTheDeviceId) {
    auto f = TypicalJoin();
    f.country = "DE";
    f.deviceId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const auto request = MakeJoinRequest(f);
    EXPECT_EQ(request["country"], "de");
    EXPECT_EQ(request["device_id"], "6f9619ff8b86d011b42d00c04fc964ff");
}

// The user and tournament ids change places between requests, and the nickname keeps its outer
// spaces and gets its quotes escaped, not trimmed or removed.
TEST(TournamentRequests, OtherRequestsCarryTheirMembersInWireOrder) {
    struct Case {
        nlohmann::ordered_json request;
        const char* text;
    };
    const Case cases[] = {
        {MakeUserTournamentRequest(11, 22), R"({"userId":11,"tournamentId":22})"},
        {MakeFinishRequest(22, 11, 45678), R"({"tournamentId":22,"userId":11,"score":45678})"},
        {MakeLeaderboardRequest(22, 11, 50), R"({"tournamentId":22,"userId":11,"range_from":50})"},
        {MakeChangeAvatarRequest(11, 30), R"({"userId":11,"avatar":30})"},
        {MakeSetNickNameRequest(11, "  Zoë \"Z\" "), R"({"userId":11,"name":"  Zoë \"Z\" "})"},
        {MakeAcceptRewardRequest(22, 11, 987), R"({"tournamentId":22,"userId":11,"rewardId":987})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WireClient::PrintCompact(c.request), c.text);
    }
    EXPECT_EQ(EndpointUrl("https://score.example:8443", endpoint::kFinishTournament),
              "https://score.example:8443/tournament/finish_tournament");
}

}  // namespace
