// The busy indicator around the score-server requests that show it: every outcome of
// every such request hides it again, and overlapping requests keep it up until the last
// one ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TournamentLobbyFixture.h"
#include "engine/Node.h"
#include "platform/http/HttpClient.h"
#include "player/GameData.h"
#include "shell/Indicator.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentRequests.h"

namespace {

using platform::HttpResult;
using tournament_test::Accepted;
using tournament_test::LobbyFixture;
namespace endpoint = tournament::endpoint;

// One request that shows the indicator; `send` sends it, counting its completions.
struct Sender {
    const char* name;
    // Whether the request also dims the screen behind the indicator, as seen through Dim().
    bool dims;
    std::function<void(TournamentClient&, int*)> send;
};

const Sender kSenders[] = {
    {"finish_tournament", true,
     [](TournamentClient& c, int* done) { c.ReportTournamentResult(4200, [done](auto) { ++*done; }); }},
    {"get_leaderboard", false,
     [](TournamentClient& c, int* done) { EXPECT_TRUE(c.GetLeaderboard(0, [done](auto) { ++*done; })); }},
    {"change_avatar", true, [](TournamentClient& c, int* done) { c.ChangeAvatar([done] { ++*done; }); }},
    {"accept_tournament_reward", true,
     [](TournamentClient& c, int* done) {
         // The arrow reads through the held record, so one must exist by now; the fixture is built
         // before send is called.
         GameData::Instance()->tournamentData->rewardId = 2;
         c.AcceptTournamentReward([done](bool) { ++*done; });
     }},
};

struct Outcome {
    const char* name;
    HttpResult result;
};

// Status 0 marks a request that got no HTTP answer, with the reason in the third field. The other
// failures do arrive as an answer and fail on their status or their body.
const Outcome kOutcomes[] = {
    {"accepted", {200, Accepted(), ""}},
    {"refused", {200, R"({"result_packet":{"status":16}})", ""}},
    {"HTTP error", {500, "internal error", ""}},
    {"time-out", {0, "", "Operation timed out after 1500 milliseconds with 0 bytes received"}},
    {"not JSON", {200, "<html>busy</html>", ""}},
    {"empty body", {200, "", ""}},
    {"server gone", {0, "", "Failed to connect to 127.0.0.1 port 8080 after 0 ms: Couldn't connect to server"}},
};

engine::Node* Dim() { return Indicator::Instance()->imgBlack.Get(); }

// Pairs each request with each outcome, 4 times 7 or 28 runs, with a new fixture for every pair.
TEST(TournamentRequestIndicator, EveryOutcomeOfEveryRequestHidesItAgain) {
    for (const Sender& sender : kSenders) {
        for (const Outcome& outcome : kOutcomes) {
            SCOPED_TRACE(std::string(sender.name) + ", " + outcome.name);
            LobbyFixture f;
            // Holding keeps the answer back until Release, which leaves time to look at the
            // indicator while the request waits.
            f.http.SetHolding(true);
            int done = 0;
            sender.send(*TournamentClient::Instance(), &done);
            ASSERT_EQ(f.http.HeldCount(), 1u);
            EXPECT_TRUE(Indicator::Instance()->IsActive()) << "shown while the request waits";
            EXPECT_EQ(Dim()->activeInHierarchy(), sender.dims);
            // Frames that pass without an answer must not take the indicator down.
            f.Frames(2);
            EXPECT_TRUE(Indicator::Instance()->IsActive());
            ASSERT_TRUE(f.http.Release(0, outcome.result));
            // The frame after the release lets the completion run. A count of exactly one rules
            // out both a lost callback and a repeated one.
            f.Frames(1);
            EXPECT_EQ(done, 1);
            EXPECT_FALSE(Indicator::Instance()->IsActive());
            // The holds must be back at zero as well, since one left over would keep the indicator
            // up after a later request has ended.
            EXPECT_EQ(Indicator::Instance()->HoldCount(), 0u);
        }
    }
}

TEST(TournamentRequestIndicator, OverlappingRequestsKeepItUpUntilTheLastAnswer) {
    // The lobby's page load and a reward claim wait at once; either may answer first.
    for (const bool pageFirst : {true, false}) {
        SCOPED_TRACE(pageFirst ? "the page answers first" : "the claim answers first");
        LobbyFixture f;
        f.http.SetHolding(true);
        int pages = 0;
        int claims = 0;
        TournamentClient& client = *TournamentClient::Instance();
        ASSERT_TRUE(client.GetLeaderboard(0, [&](auto) { ++pages; }));
        GameData::Instance()->tournamentData->rewardId = 2;
        client.AcceptTournamentReward([&](bool) { ++claims; });
        ASSERT_EQ(f.http.HeldCount(), 2u);
        EXPECT_TRUE(Dim()->activeInHierarchy());

        // The page was sent first and is held at index 0, the claim at index 1.
        ASSERT_TRUE(f.http.Release(pageFirst ? 0 : 1, HttpResult{0, "", "timed out"}));
        f.Frames(1);
        EXPECT_EQ(pages + claims, 1);
        EXPECT_TRUE(Indicator::Instance()->IsActive()) << "the other request still waits";
        // Dimming follows the claim and not the number of waiting requests. Once the claim is
        // answered, the page keeps the indicator up but undimmed.
        EXPECT_EQ(Dim()->activeInHierarchy(), pageFirst) << "dimmed only while the claim waits";

        // After the first release one request is left, so it sits at index 0 in either order.
        ASSERT_TRUE(f.http.Release(0, HttpResult{200, Accepted(), ""}));
        f.Frames(1);
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(claims, 1);
        EXPECT_FALSE(Indicator::Instance()->IsActive());
    }
}

}  // namespace
