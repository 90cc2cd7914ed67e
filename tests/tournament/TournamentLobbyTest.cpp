#include <gtest/gtest.h>

#include "TournamentLobbyFixture.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "tournament/TLeaderBoardUser.h"
#include "tournament/Tournament.h"
#include "tournament/TournamentRequests.h"
#include "tournament/TournamentScroll.h"
#include "tournament/TournamentText.h"
#include "platform/headless/ScriptedNativeBridge.h"
#include "services/PlatformServices.h"
#include "player/GameData.h"
#include "engine/RichText.h"

namespace {

using tournament_test::Accepted;
using tournament_test::LobbyFixture;
using tournament_test::Rows;
namespace endpoint = tournament::endpoint;

// Answers every page request from `range_from` with up to `pageSize` rows of `total`.
void ServePages(LobbyFixture& f, int pageSize, int total) {
    f.http.Respond(LobbyFixture::Url(endpoint::kGetLeaderboard), [pageSize, total](const platform::HttpFormPost& post) {
        const int from = LobbyFixture::Decode(post)["range_from"].get<int>();
        const int count = std::max(0, std::min(pageSize, total - from));
        return platform::HttpResult{200, Accepted({{"leaderboardMax", total}, {"leaderboard", Rows(from, count)}}), ""};
    });
}

std::vector<int> RangesAsked(const LobbyFixture& f) {
    std::vector<int> ranges;
    for (const auto& request : f.Sent(endpoint::kGetLeaderboard)) ranges.push_back(request["range_from"].get<int>());
    return ranges;
}

void ScrollToBottom(Tournament& lobby, LobbyFixture& f) {
    lobby.list()->list()->Scroll(1.0e6F);
    f.Frames(2);
}

TEST(TournamentLobby, LoadsPageByPageFromTheRowsHeldAndStopsAtTheMaximum) {
    LobbyFixture f;
    ServePages(f, 20, 45);
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    ScrollToBottom(*lobby, f);
    EXPECT_TRUE(RangesAsked(f).empty()) << "an empty list asks for nothing; the first page comes with LoadRankFrom(0)";

    lobby->LoadRankFrom(0);
    EXPECT_TRUE(lobby->isLoading);
    f.Frames(2);
    EXPECT_FALSE(lobby->isLoading);
    EXPECT_EQ(lobby->list()->Count(), 20);
    EXPECT_EQ(lobby->leaderboardMax, 45);
    const auto first = f.Sent(endpoint::kGetLeaderboard).front();
    EXPECT_EQ(first, (nlohmann::json{{"tournamentId", 7}, {"userId", 42}, {"range_from", 0}}));

    ScrollToBottom(*lobby, f);
    ScrollToBottom(*lobby, f);
    EXPECT_EQ(lobby->list()->Count(), 45);
    ScrollToBottom(*lobby, f);
    EXPECT_EQ(RangesAsked(f), (std::vector<int>{0, 20, 40})) << "nothing is asked once every row is held";
    EXPECT_EQ(lobby->list()->parameters.data[44].rank, 45);
}

TEST(TournamentLobby, AnAnswerFromAnEarlierShowingIsDroppedButClearsTheLoadingFlag) {
    LobbyFixture f;
    f.http.SetHolding(true);
    f.http.Script(LobbyFixture::Url(endpoint::kGetLeaderboard), 200,
                  Accepted({{"leaderboardMax", 99}, {"leaderboard", Rows(0, 20)}}));
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    lobby->LoadRankFrom(0);
    lobby->node()->SetActive(false);
    lobby->node()->SetActive(true);
    lobby->LoadRankFrom(0);
    ASSERT_EQ(f.http.HeldCount(), 2u);

    ASSERT_TRUE(f.http.Release(0));  // the earlier showing's answer arrives late
    f.Frames(1);
    EXPECT_EQ(lobby->list()->Count(), 0);
    EXPECT_EQ(lobby->leaderboardMax, 0) << "a stale answer changes nothing";
    EXPECT_FALSE(lobby->isLoading);

    ASSERT_TRUE(f.http.Release(0, {200, Accepted({{"leaderboardMax", 30}, {"leaderboard", Rows(0, 20)}}), ""}));
    f.Frames(1);
    EXPECT_EQ(lobby->list()->Count(), 20);
    EXPECT_EQ(lobby->leaderboardMax, 30);

    lobby->node()->SetActive(false);
    EXPECT_EQ(lobby->list()->Count(), 0) << "hiding empties the list";
    EXPECT_EQ(lobby->leaderboardMax, 30) << "the maximum survives a hide";
}

TEST(TournamentLobby, AFirstPageThatDoesNotFillTheListBringsTheNext) {
    LobbyFixture f;
    ServePages(f, 3, 50);
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    lobby->LoadRankFrom(0);
    f.Frames(8);
    // Three rows of 102 units do not fill the 640-unit list, nor do six; nine do.
    EXPECT_EQ(RangesAsked(f), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(lobby->list()->Count(), 9);
}

TEST(TournamentLobby, FailedRefusedOrEmptyAnswersAskNoMoreAndKeepTheRows) {
    struct Case {
        const char* what;
        platform::HttpResult answer;
        int expectedMax;
    };
    const std::vector<Case> cases = {
        {"no answer", {0, "", "timed out"}, 0},
        {"refused", {200, R"({"result_packet":{"status":3},"leaderboardMax":9,"leaderboard":[{}]})", ""}, 0},
        {"garbage", {200, "<html>", ""}, 0},
        {"empty page", {200, Accepted({{"leaderboardMax", 40}, {"leaderboard", nlohmann::json::array()}}), ""}, 40},
        {"no list", {200, Accepted({{"leaderboardMax", 40}, {"leaderboard", "x"}}), ""}, 40},
        {"absurd maximum", {200, Accepted({{"leaderboardMax", 1e300}}), ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyFixture f;
        f.http.Script(LobbyFixture::Url(endpoint::kGetLeaderboard), c.answer);
        Tournament* lobby = f.ShowLobby();
        ASSERT_NE(lobby, nullptr);
        f.Frames(1);
        lobby->LoadRankFrom(0);
        f.Frames(5);
        EXPECT_EQ(RangesAsked(f).size(), 1u);
        EXPECT_EQ(lobby->list()->Count(), 0);
        EXPECT_EQ(lobby->leaderboardMax, c.expectedMax);
        EXPECT_FALSE(lobby->isLoading);
    }
}

TEST(TournamentLobby, NothingIsAskedWithoutNetworkOrProfile) {
    LobbyFixture f;
    f.http.Script(LobbyFixture::Url(endpoint::kGetLeaderboard), 200, Accepted({{"leaderboardMax", 5}}));
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    platform::ScriptedNativeBridge offline;
    offline.reachable = false;
    PlatformServices services;
    services.native = &offline;
    PlatformServices::Install(services);
    lobby->LoadRankFrom(0);
    PlatformServices::Install(PlatformServices{});
    GameData::Instance()->userData.reset();
    lobby->LoadRankFrom(0);
    EXPECT_TRUE(RangesAsked(f).empty());
    EXPECT_FALSE(lobby->isLoading);
}

TournamentUser User(std::int32_t rank, std::int32_t score, std::string name, std::int32_t avatar) {
    TournamentUser user;
    user.rank = rank;
    user.score = score;
    user.name = std::move(name);
    user.avatar = avatar;
    return user;
}

std::string LabelText(const engine::NodeHandle& handle) { return handle.Get()->GetComponent<engine::Label>()->text; }
std::string SpriteOf(const engine::NodeHandle& handle) { return handle.Get()->GetComponent<engine::Image>()->sprite; }

TEST(TournamentLobby, RowsShowNamesAsWrittenTheirTimeMedalAndAvatar) {
    LobbyFixture f;
    struct Case {
        TournamentUser user;
        std::string name;
        std::string score;
        bool medal;
        std::string avatar;
    };
    const std::vector<Case> cases = {
        {User(1, 6543, "<color=#ff0000>Red</color>", 1),
         "&lt;color=#ff0000>Red&lt;/color>", "01:05.<size=24>43</size>", true, "Avatar/1"},
        {User(3, 0, "a&b\n\tc", 30), "a&amp;bc", "00:00.<size=24>00</size>", true,
         "Avatar/30"},
        {User(4, 600000, "bad\xff\xfe", 31), "bad\xEF\xBF\xBD\xEF\xBF\xBD",
         "100:00.<size=24>00</size>", false, std::string(tournament_text::kNeutralAvatar)},
        {User(0, 99, "<size=200>", 0), "&lt;size=200>", "00:00.<size=24>99</size>", false,
         std::string(tournament_text::kNeutralAvatar)},
        {User(2, 12345, "x", -5), "x", "02:03.<size=24>45</size>", true,
         std::string(tournament_text::kNeutralAvatar)},
    };
    engine::Node* view = f.game.world.Instantiate("Templates/TOURNAMENT_ROW", f.canvas);
    ASSERT_NE(view, nullptr);
    auto* row = view->GetComponent<TLeaderBoardUser>();
    ASSERT_NE(row, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.name);
        row->SetData(c.user);
        EXPECT_EQ(LabelText(row->txtName), c.name);
        EXPECT_EQ(engine::RichText::PlainText(LabelText(row->txtName)), engine::RichText::PlainText(c.name));
        EXPECT_EQ(LabelText(row->txtScore), c.score);
        EXPECT_EQ(LabelText(row->txtRank), std::to_string(c.user.rank));
        EXPECT_EQ(row->objMedal.Get()->activeSelf(), c.medal);
        EXPECT_EQ(SpriteOf(row->imgFlag), c.avatar);
    }
}

}  // namespace
