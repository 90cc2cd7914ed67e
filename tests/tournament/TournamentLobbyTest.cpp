/*
 * Checks how the lobby asks for leaderboard pages, which answers it accepts, and what its rows,
 * own row and challenge line show. A test scripts the server first, shows the lobby, then
 * alternates between running frames and reading two things: the posts sent and the lobby's pager
 * and list. Showing the lobby already sends a request for fresh data, so scripts and holding must
 * be in place before ShowLobby when that request matters. Tests that leave it unscripted start the
 * paging themselves with LoadRankFrom(0).
 */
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
#include "shell/Localization.h"
#include "tournament/TournamentChallengeMessage.h"

#include <optional>
#include <set>

namespace {

using tournament_test::Accepted;
using tournament_test::LobbyFixture;
using tournament_test::Rows;
namespace endpoint = tournament::endpoint;

// Answers every page request from `range_from` with up to `pageSize` rows of `total`.
void ServePages(LobbyFixture& f, int pageSize, int total) {
    f.http.Respond(LobbyFixture::Url(endpoint::kGetLeaderboard), [pageSize, total](const platform::HttpFormPost& post) {
        const int from = LobbyFixture::Decode(post)["range_from"].get<int>();
        // With a page size of 20 and a total of 45, a request from 40 gets 5 rows and one from 45
        // gets none; the lower bound of 0 covers a start beyond the total.
        const int count = std::max(0, std::min(pageSize, total - from));
        return platform::HttpResult{200, Accepted({{"leaderboardMax", total}, {"leaderboard", Rows(from, count)}}), ""};
    });
}

// Starting offsets in the order they were sent. A request whose answer is still held counts too,
// which the tests with holding rely on.
std::vector<int> RangesAsked(const LobbyFixture& f) {
    std::vector<int> ranges;
    for (const auto& request : f.Sent(endpoint::kGetLeaderboard)) ranges.push_back(request["range_from"].get<int>());
    return ranges;
}

void ScrollToBottom(Tournament& lobby, LobbyFixture& f) {
    // The distance is far longer than the list, so it ends at the bottom. The frames give a
    // request triggered by this time to be answered and its rows to be added before the caller
    // looks.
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

    // The fresh-data request has no script here, so it fails and brings no page; the first page
    // has to be asked for by hand.
    lobby->LoadRankFrom(0);
    EXPECT_TRUE(lobby->pager.isLoading);
    f.Frames(2);
    EXPECT_FALSE(lobby->pager.isLoading);
    EXPECT_EQ(lobby->list()->Count(), 20);
    EXPECT_EQ(lobby->pager.leaderboardMax, 45);
    const auto first = f.Sent(endpoint::kGetLeaderboard).front();
    // Comparing the whole object also catches a member that should not be sent. 7 and 42 are the
    // ids the fixture put into GameData.
    EXPECT_EQ(first, (nlohmann::json{{"tournamentId", 7}, {"userId", 42}, {"range_from", 0}}));

    // The first scroll asks from 20 and brings the list to 40 rows. The second asks from 40 and
    // gets the last 5. The third finds 45 rows held against a maximum of 45 and asks nothing.
    ScrollToBottom(*lobby, f);
    ScrollToBottom(*lobby, f);
    EXPECT_EQ(lobby->list()->Count(), 45);
    ScrollToBottom(*lobby, f);
    EXPECT_EQ(RangesAsked(f), (std::vector<int>{0, 20, 40})) << "nothing is asked once every row is held";
    // Index 44 holding rank 45 shows that the pages were appended in order, without gaps or
    // repeats.
    EXPECT_EQ(lobby->list()->parameters.data[44].rank, 45);
}

// get_tournament_new_data answered with a tournament record (or, with `carries` false, without one).
void ServeFreshData(LobbyFixture& f, bool carries) {
    // Rank and score repeat the profile the fixture holds, so the refresh leaves the player's
    // standing as it was. Both variants are accepted answers; they differ just in the record.
    nlohmann::json members = {{"rank", 3}, {"best_score", 6543}};
    if (carries) members["tournament_data"] = {{"tournamentId", 7}, {"roundDatas", {1, 2, 3, 4, 5}}, {"tournamentTimeLeft", 3600}};
    f.http.Script(LobbyFixture::Url(endpoint::kGetTournamentNewData), 200, Accepted(members));
}

TEST(TournamentLobby, EachShowingAsksForFreshDataAndOnlyARecordBringsTheFirstPage) {
    struct Case {
        const char* what;
        std::optional<bool> carries;  // absent: the refresh fails
        bool hiddenBeforeTheAnswer;
        std::vector<int> pagesAsked;
    };
    const std::vector<Case> cases = {
        {"record", true, false, {0}},
        {"no record", false, false, {}},
        {"refresh failed", std::nullopt, false, {}},
        {"answered after the screen was hidden", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyFixture f;
        ServePages(f, 20, 45);
        // Leaving the endpoint unscripted is what makes the refresh fail.
        if (c.carries) ServeFreshData(f, *c.carries);
        // Holding starts before the lobby is shown because showing it sends the request. That
        // leaves a gap in which the screen can be hidden before the answer arrives.
        f.http.SetHolding(true);
        Tournament* lobby = f.ShowLobby();
        ASSERT_NE(lobby, nullptr);
        ASSERT_EQ(f.Sent(endpoint::kGetTournamentNewData).size(), 1u);
        if (c.hiddenBeforeTheAnswer) lobby->node()->SetActive(false);
        f.http.SetHolding(false);
        f.http.ReleaseAll();
        f.Frames(3);
        EXPECT_EQ(RangesAsked(f), c.pagesAsked);
        // Twenty rows more than fill the list, so a first page brings no second one and the count
        // stays at 20.
        EXPECT_EQ(lobby->list()->Count(), c.pagesAsked.empty() ? 0 : 20);
    }
}

TEST(TournamentLobby, AnAnswerFromAnEarlierShowingIsDropped) {
    LobbyFixture f;
    ServeFreshData(f, true);
    ServePages(f, 20, 30);
    // Release takes a position among the held requests, and later ones move up when one leaves.
    // After the second showing, 0 is the old page and 1 the new refresh. Releasing 1 puts the new
    // page in its place; releasing 0 then leaves the new page at 0.
    f.http.SetHolding(true);
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(f.http.Release(0));  // fresh data: the first page is asked for
    f.Frames(1);
    ASSERT_EQ(RangesAsked(f), (std::vector<int>{0}));
    EXPECT_TRUE(lobby->pager.isLoading);

    lobby->node()->SetActive(false);  // hidden and shown again while the page is out
    lobby->node()->SetActive(true);
    ASSERT_EQ(f.http.HeldCount(), 2u);
    ASSERT_TRUE(f.http.Release(1));  // this showing's fresh data: its own first page
    f.Frames(1);
    ASSERT_EQ(RangesAsked(f), (std::vector<int>{0, 0}));

    ASSERT_TRUE(f.http.Release(0));  // the earlier showing's page arrives late
    f.Frames(1);
    EXPECT_EQ(lobby->list()->Count(), 0);
    EXPECT_EQ(lobby->pager.leaderboardMax, 0) << "a stale answer changes nothing";
    EXPECT_TRUE(lobby->pager.isLoading) << "this showing's page is still out";
    // A scroll while a page is loading must not ask again, so the number of held requests stays at
    // one.
    lobby->OnScroll({0.0F, 0.0F});
    EXPECT_EQ(f.http.HeldCount(), 1u);

    ASSERT_TRUE(f.http.Release(0));
    f.Frames(1);
    EXPECT_EQ(lobby->list()->Count(), 20);
    EXPECT_EQ(lobby->pager.leaderboardMax, 30);
    EXPECT_FALSE(lobby->pager.isLoading);

    // Hidden while a page is out, shown again with a refresh that brings no record: the
    // late answer is dropped and ends the loading.
    f.http.ClearScripts();
    ServePages(f, 20, 30);
    // Holding is still on, so the page from 20 stays out while the screen is hidden and shown
    // again.
    ScrollToBottom(*lobby, f);
    ASSERT_EQ(f.http.HeldCount(), 1u);
    lobby->node()->SetActive(false);
    EXPECT_EQ(lobby->list()->Count(), 0) << "hiding empties the list";
    lobby->node()->SetActive(true);
    // Position 1 is the refresh of the new showing and 0 the older page. Without a record no new
    // page is asked for, so the dropped answer is the last one that can end the loading.
    ASSERT_TRUE(f.http.Release(1, {200, Accepted(), ""}));  // fresh data without a record
    ASSERT_TRUE(f.http.Release(0));
    f.Frames(1);
    EXPECT_EQ(lobby->list()->Count(), 0);
    EXPECT_FALSE(lobby->pager.isLoading);
    EXPECT_EQ(lobby->pager.leaderboardMax, 30) << "the maximum survives a hide";
    // Two first pages, one for each of the first two showings, and the page from 20. The last
    // showing added none.
    EXPECT_EQ(RangesAsked(f), (std::vector<int>{0, 0, 20}));
}

TEST(TournamentLobby, AFirstPageThatDoesNotFillTheListBringsTheNext) {
    LobbyFixture f;
    ServePages(f, 3, 50);
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    lobby->LoadRankFrom(0);
    // The heights are 306, 612 and 918 units, so paging ends after the third page. Eight frames
    // are more than three pages need, which would let an unwanted fourth request show up.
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
    // The maximum is taken from an accepted answer even when its list is empty or not a list,
    // hence 40. A refusal leaves it at 0 although its body says 9, and 1e300, which no int can
    // hold, also leaves 0.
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
        // Several frames pass because an answer without rows leaves the list unfilled, and that
        // must not start an endless series of requests.
        f.Frames(5);
        EXPECT_EQ(RangesAsked(f).size(), 1u);
        EXPECT_EQ(lobby->list()->Count(), 0);
        EXPECT_EQ(lobby->pager.leaderboardMax, c.expectedMax);
        EXPECT_FALSE(lobby->pager.isLoading);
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
    // The network is restored before the profile is removed, so the second call is stopped by the
    // missing profile alone. It also detaches the bridge, a local object, before it goes out of
    // scope.
    PlatformServices::Install(PlatformServices{});
    GameData::Instance()->userData.reset();
    lobby->LoadRankFrom(0);
    EXPECT_TRUE(RangesAsked(f).empty());
    EXPECT_FALSE(lobby->pager.isLoading);
}

TournamentUser User(std::int32_t rank, std::int32_t score, std::string name, std::int32_t avatar) {
    TournamentUser user;
    user.rank = rank;
    user.score = score;
    user.name = std::move(name);
    user.avatar = avatar;
    return user;
}

// The readers here dereference the node and its component unchecked, so the handle must refer to a
// live node that has that component.
std::string LabelText(const engine::NodeHandle& handle) { return handle.Get()->GetComponent<engine::Label>()->text; }
std::string SpriteOf(const engine::NodeHandle& handle) { return handle.Get()->GetComponent<engine::Image>()->sprite; }

float FontSizeOf(const engine::NodeHandle& handle) { return handle.Get()->GetComponent<engine::Label>()->fontSize; }

constexpr std::int32_t kMaxInt = 2147483647;
// Written as a subtraction because 2147483648 does not fit an int, so negating it would start from
// a wider type.
constexpr std::int32_t kMinInt = -2147483647 - 1;
// Expected where a score cannot be shown as a time: below 0, above kMaxShownScore, or with no
// profile held.
const std::string kNoTime = "--:--.<size=24>--</size>";

TEST(TournamentLobby, RowsShowNamesAsWrittenAndNothingAbsurdForAnyNumber) {
    LobbyFixture f;
    struct Case {
        TournamentUser user;
        std::string rank;
        std::string name;
        std::string score;
        bool medal;
        std::string avatar;
    };
    const std::string neutral(tournament_text::kNeutralAvatar);
    // Scores count hundredths of a second: 6543 is 65.43 seconds, shown as 01:05 and 43. Ranks
    // below 1 become a dash and those above 999999 are capped; ranks 1 to 3 get the medal. In
    // names, < and & are escaped, line breaks and tabs vanish, and each invalid byte turns into a
    // replacement character. A name of 300 letters is cut to 23 plus an ellipsis. Avatars outside
    // 1..30 get the neutral picture.
    const std::vector<Case> cases = {
        {User(1, 6543, "<color=#f00>Red</color>", 1), "1", "&lt;color=#f00>Red&lt;/color>",
         "01:05.<size=24>43</size>", true, "Avatar/1"},
        {User(3, 0, "a&b\n\tc", 30), "3", "a&amp;bc", "00:00.<size=24>00</size>", true, "Avatar/30"},
        {User(4, 600000, "bad\xff\xfe", 31), "4", "bad\xEF\xBF\xBD\xEF\xBF\xBD", "100:00.<size=24>00</size>", false,
         neutral},
        {User(0, 99, "<size=200>", 0), "-", "&lt;size=200>", "00:00.<size=24>99</size>", false, neutral},
        {User(2, 12345, "x\xC2\x85y\xE2\x80\xA8z", -5), "2", "xyz", "02:03.<size=24>45</size>", true, neutral},
        {User(kMinInt, kMinInt, "", kMinInt), "-", "", kNoTime, false, neutral},
        {User(-7, -1, "Neg", kMaxInt), "-", "Neg", kNoTime, false, neutral},
        {User(5, tournament_text::kMaxShownScore, "Slow", 2), "5", "Slow", "999:59.<size=24>99</size>", false,
         "Avatar/2"},
        {User(1000000, 60, "Million", 3), "999999+", "Million", "00:00.<size=24>60</size>", false, "Avatar/3"},
        {User(kMaxInt, kMaxInt, std::string(300, 'W'), 7), "999999+", std::string(23, 'W') + "\xE2\x80\xA6",
         kNoTime, false, "Avatar/7"},
    };
    // One row serves the whole table, as a recycled row would, so a text, medal or size left over
    // from the previous case shows up as a failure.
    engine::Node* view = f.game.world.Instantiate("Templates/TOURNAMENT_ROW", f.canvas);
    ASSERT_NE(view, nullptr);
    auto* row = view->GetComponent<TLeaderBoardUser>();
    ASSERT_NE(row, nullptr);
    // The template's sizes have to be read before the first SetData, which may shrink the fonts.
    const float nameSize = FontSizeOf(row->txtName);
    const float rankSize = FontSizeOf(row->txtRank);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.name.substr(0, 30));
        row->SetData(c.user);
        EXPECT_EQ(LabelText(row->txtRank), c.rank);
        EXPECT_EQ(LabelText(row->txtName), c.name);
        EXPECT_EQ(engine::RichText::PlainText(LabelText(row->txtName)), engine::RichText::PlainText(c.name));
        EXPECT_EQ(LabelText(row->txtScore), c.score);
        EXPECT_EQ(row->objMedal.Get()->activeSelf(), c.medal);
        EXPECT_EQ(SpriteOf(row->imgFlag), c.avatar);
        EXPECT_LE(FontSizeOf(row->txtName), nameSize);
        // Shrinking stops at half the template's size; a name too long for that is cut instead.
        EXPECT_GE(FontSizeOf(row->txtName), nameSize * 0.5F);
    }
    // This depends on the last case in the table, whose rank reads 999999+ and is still in the
    // row.
    EXPECT_LT(FontSizeOf(row->txtRank), rankSize) << "a long rank is drawn smaller to stay in its label";
    row->SetData(User(12, 100, std::string(20, 'W'), 1));
    EXPECT_LT(FontSizeOf(row->txtName), nameSize) << "a name of twenty wide letters is drawn smaller";
    EXPECT_EQ(FontSizeOf(row->txtRank), rankSize) << "a reused row starts again from its template's size";
    row->SetData(User(12, 100, "Al", 1));
    EXPECT_EQ(FontSizeOf(row->txtName), nameSize);
}

TEST(TournamentLobby, TheOwnRowShowsSensibleTextsForAnyHeldProfile) {
    struct Case {
        const char* what;
        std::optional<TournamentUser> user;
        std::string rank;
        std::string name;
        std::string score;
    };
    const std::vector<Case> cases = {
        {"held", User(3, 6543, "<b>Mika</b>", 5), "3", "&lt;b>Mika&lt;/b>", "01:05.<size=24>43</size>"},
        {"no rank yet", User(0, 0, "Me", 5), "-", "Me", "00:00.<size=24>00</size>"},
        {"extreme numbers", User(kMinInt, kMaxInt, "Me", 5), "-", "Me", kNoTime},
        {"no profile", std::nullopt, "-", "", kNoTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyFixture f;
        // The profile is replaced before the lobby is shown, so the own row is filled from it from
        // the start.
        GameData::Instance()->userData = c.user;
        Tournament* lobby = f.ShowLobby();
        ASSERT_NE(lobby, nullptr);
        f.Frames(2);
        EXPECT_EQ(LabelText(lobby->txtMyRank), c.rank);
        EXPECT_EQ(LabelText(lobby->txtMyName), c.name);
        EXPECT_EQ(LabelText(lobby->txtMyScore), c.score);
    }
}

TEST(TournamentLobby, TheRowsInSightReadAsThePlayerSeesThem) {
    LobbyFixture f;
    // A page size equal to the total brings the whole board with one request, so scrolling later
    // loads nothing.
    ServePages(f, 45, 45);
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    EXPECT_TRUE(lobby->list()->ShownRows().empty());
    lobby->LoadRankFrom(0);
    f.Frames(2);
    auto shown = lobby->list()->ShownRows();
    // A list 640 units high holds about 6.3 rows of 102 units, so six to eight rows are in sight,
    // counting those cut off at an edge.
    ASSERT_GE(shown.size(), 6u);
    ASSERT_LE(shown.size(), 8u);
    EXPECT_EQ(shown[0].rank, "1");
    EXPECT_EQ(shown[0].name, "P1");
    // Row 1 has score 3001, which is 30.01 seconds. ShownRows gives the text without the size tags
    // the label carries.
    EXPECT_EQ(shown[0].score, "00:30.01");
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].rank, std::to_string(i + 1));

    // The first list() is the lobby's scroll, the second the recycling view inside it.
    lobby->list()->list()->Scroll(1.0e6F);
    f.Frames(1);
    shown = lobby->list()->ShownRows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().rank, "45");
    EXPECT_EQ(shown.back().name, "P45");
    EXPECT_EQ(shown.back().score, "00:30.45");
}

TEST(TournamentChallengeMessage, EachShowingDrawsOneOfTheFiveLines) {
    LobbyFixture f;
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    auto* message = lobby->node()->GetComponentInChildren<TournamentChallengeMessage>();
    ASSERT_NE(message, nullptr);
    engine::Label* label = message->node()->GetComponent<engine::Label>();
    std::set<std::int32_t> drawn;
    // If the five lines are equally likely, the chance that forty draws miss one is at most 5 x
    // 0.8^40, about 0.0007.
    for (int showing = 0; showing < 40; ++showing) {
        f.Frames(1);
        const std::int32_t line = message->shownLine();
        ASSERT_GE(line, 1);
        ASSERT_LE(line, TournamentChallengeMessage::kLines);
        EXPECT_EQ(label->text, Localization::Term("Tournament Push " + std::to_string(line)));
        // rfind with position 0 looks at the start of the text alone, so a result of 0 means that
        // it begins with the key.
        EXPECT_NE(label->text.rfind("Tournament Push", 0), 0u) << "the term's text, not its key";
        drawn.insert(line);
        // Hiding and showing again makes the message draw a new line for the next pass.
        lobby->node()->SetActive(false);
        lobby->node()->SetActive(true);
    }
    EXPECT_EQ(drawn.size(), 5u) << "forty showings draw every line";
}

}  // namespace
