/*
 * Drives the tournament client and its clock with scripted HTTP answers, without a network. A test
 * scripts an answer for a URL, calls a sender and advances the world by frames; the answer then
 * changes the shared GameData, which the clock counts down once a second, starting further
 * requests on the way. Holding mode keeps answers back to show what happens while a request is in
 * flight. The tests compare held data, callbacks and numbers of requests. Client, clock and data
 * are reached through Instance(), so TearDown resets the world between tests.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/StageLoader.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "platform/headless/MemoryResourceStore.h"
#include "platform/Random.h"
#include "platform/http/ReachabilityProbe.h"
#include "platform/http/ScriptedHttpClient.h"
#include "player/GameData.h"
#include "shell/Indicator.h"
#include "shell/QeMisc.h"
#include "support/Base64Decode.h"
#include "tournament/LeaderboardPager.h"
#include "tournament/QeWWW.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentClock.h"
#include "tournament/TournamentRequests.h"

namespace {

using platform::HttpResult;
namespace ep = tournament::endpoint;

constexpr const char* kBase = "http://score.test";
constexpr const char* kAccepted = R"({"result_packet":{"status":0}})";

std::string Url(std::string_view path) { return tournament::EndpointUrl(kBase, path); }

// The rounds are pasted in as raw JSON, so a test can pass a list with broken elements such as
// [1,2,3,4,"5"]. The player is fixed at id 42, rank 3 and score 6543, which later checks compare
// against.
std::string JoinAnswer(int timeLeft, int refresh, const std::string& rounds = "[1,2,3,4,5]") {
    return R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":7,"roundDatas":)" + rounds +
           R"(,"tournamentTimeLeft":)" + std::to_string(timeLeft) +
           R"(},"user_data":{"userId":42,"rank":3,"score":6543,"name":"Ann"},"refresh_time":)" +
           std::to_string(refresh) + "}";
}

// A world with a scripted score server installed, as start-up installs the real one.
class TournamentClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        world_.prefs = &prefs_;
        world_.resources = &resources_;
        world_.random = &random_;
        QeWWW::UseHttpClient(&http_);
        TournamentClient::Settings settings;
        settings.serverUrl = kBase;
        settings.device.deviceId = "AB-CD";
        TournamentClient::Configure(settings);
    }
    void TearDown() override { world_.Reset(); }

    TournamentClient& Client() { return *TournamentClient::Instance(); }
    GameData& Data() { return *GameData::Instance(); }
    // Advances the clocks by `seconds` in frames of 0.1 s.
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product that falls a hair below a whole
        // number loses no frame. Run(1.0) gives 10 frames and Run(5.05) gives 51.
        for (int i = 0; i < static_cast<int>(seconds * 10.0 + 0.5); ++i) world_.Tick(0.1);
    }
    // Counts all requests sent to the path so far. ClearScripts does not reset it, so tests that
    // send in several rounds compare with an earlier count.
    std::size_t Sent(std::string_view path) { return http_.RequestsTo(Url(path)).size(); }
    void Join(int timeLeft, int refresh) {
        // Drops the scripts of all endpoints, so answers for other requests have to be scripted
        // after calling this helper.
        http_.ClearScripts();
        http_.Script(Url(ep::kJoinTournament), 200, JoinAnswer(timeLeft, refresh));
        bool joined = false;
        Client().JoinTournamentServer([&](bool ok) { joined = ok; });
        world_.RunFrames(1);
        ASSERT_TRUE(joined);
    }

    engine::World world_;
    platform::MemoryPreferenceStore prefs_;
    platform::MemoryResourceStore resources_;
    platform::SeededRandom random_{5};
    // Must stay below world_: members are initialised in order of declaration, and this one needs
    // the world's main thread.
    platform::ScriptedHttpClient http_{world_.mainThread()};
};

TEST_F(TournamentClientTest, JoinAppliesRecordsRaisesTheHooksAndStartsTheTicker) {
    std::vector<std::string> order;
    TournamentClient::OnRankChanged.Add([&] { order.push_back("rank"); });
    TournamentClient::OnJoined.Add([&] { order.push_back("joined"); });
    http_.Script(Url(ep::kJoinTournament), 200, JoinAnswer(3726, 60));
    int calls = 0;
    Client().JoinTournamentServer([&](bool ok) {
        ++calls;
        EXPECT_TRUE(ok);
    });
    // Sent while the first join is still unanswered. It must add no request, yet its callback has
    // to run when the shared answer comes.
    Client().JoinTournamentServer([&](bool ok) {
        ++calls;
        EXPECT_TRUE(ok);
    });
    EXPECT_EQ(Sent(ep::kJoinTournament), 1u) << "a second join shares the one in flight";
    world_.RunFrames(1);
    EXPECT_EQ(calls, 2);
    // The rank hook runs before the joined hook, so listeners to the join find the rank already
    // announced.
    EXPECT_EQ(order, (std::vector<std::string>{"rank", "joined"}));
    EXPECT_EQ(Data().tournamentData->tournamentId, 7);
    EXPECT_EQ(Data().userData->userId, 42);
    EXPECT_EQ(Data().tournamentRefreshTime, 60);
    EXPECT_TRUE(TournamentClock::Instance()->TickerRunning());
    // The first tick at once: 3726 - 1 = 3725 = 1 h 2 min 5 s... after one more tick 4 s.
    world_.RunFrames(1);
    EXPECT_EQ(TournamentClock::Instance()->TimeLeftText(), "01h 02m 05s");
    // The field is sent as Base64, so it is decoded before searching. The configured id AB-CD goes
    // out in lower case without the hyphen.
    const std::string sent = DecodeBase64(http_.RequestsTo(Url(ep::kJoinTournament))[0].fieldValue);
    EXPECT_NE(sent.find(R"("device_id":"abcd")"), std::string::npos) << sent;
}

TEST_F(TournamentClientTest, HoursAreShownInFull) {
    // Hours are not folded into days: 90060 s is 25 times 3600 plus 60. The largest int32 gives
    // 596523 hours with 847 s left over, which is 14 min 7 s, and negative times are shown as
    // zero.
    EXPECT_EQ(TournamentClock::FormatTimeLeft(90060), "25h 01m 00s");
    EXPECT_EQ(TournamentClock::FormatTimeLeft(3724), "01h 02m 04s");
    EXPECT_EQ(TournamentClock::FormatTimeLeft(2147483647), "596523h 14m 07s");
    EXPECT_EQ(TournamentClock::FormatTimeLeft(-5), "00h 00m 00s");
    // One second above the expected time, because the first tick comes at once and takes 90061 to
    // 90060.
    Join(90061, 100000);
    world_.RunFrames(1);
    EXPECT_EQ(TournamentClock::Instance()->TimeLeftText(), "25h 01m 00s");
    EXPECT_EQ(Data().tournamentData->tournamentTimeLeft, 90060);
}

TEST_F(TournamentClientTest, RankRefreshFollowsThePeriodWithOneRequestInFlight) {
    struct Case {
        int period;
        // The counts fit a request on each tick whose time left is a multiple of the period. With
        // the shortest period of 5 that is (120 - 60) / 5 + 1 = 13, and no time in this span is a
        // multiple of 100000.
        int expectedRequests;  // over the 61 ticks from 120 down to 60
    };
    // 60: at 120 and 60; 0, -1 and 1 are clamped to the shortest period (every 5 s); 100000: never.
    for (const Case& c : {Case{60, 2}, Case{0, 13}, Case{-1, 13}, Case{1, 13}, Case{100000, 0}}) {
        SCOPED_TRACE(c.period);
        http_.ClearScripts();
        http_.Script(Url(ep::kRefreshTournamentRank), 200, R"({"result_packet":{"status":0},"rank":1})");
        const std::size_t before = Sent(ep::kRefreshTournamentRank);
        Join(121, c.period);
        // 59.95 rounds up to 600 frames, and the single tick after it makes sure that the second
        // with 60 left is reached.
        Run(59.95);  // ticks at 120 (at once) ... 61, then 60 at the end
        world_.Tick(0.1);
        EXPECT_EQ(Sent(ep::kRefreshTournamentRank) - before, static_cast<std::size_t>(c.expectedRequests));
    }
    // Held answers: never a second rank request while one is in flight.
    Join(121, 1);
    http_.Script(Url(ep::kRefreshTournamentRank), 200, R"({"result_packet":{"status":0},"rank":1})");
    http_.SetHolding(true);
    Run(1.0);
    // The count starts before the next multiple of 5 is reached. Without the flag, the following
    // 30 s would send about six requests, at 115, 110 and so on; the held one must block the rest.
    const std::size_t before = Sent(ep::kRefreshTournamentRank);
    Run(30.0);
    EXPECT_EQ(Sent(ep::kRefreshTournamentRank) - before, 1u);
    EXPECT_TRUE(Client().isRankLoading);
    EXPECT_EQ(http_.HeldCount(), 1u);
    http_.ReleaseAll();
    world_.RunFrames(1);
    EXPECT_FALSE(Client().isRankLoading);
    // The join had set rank 3, so a 1 proves that the released answer was applied.
    EXPECT_EQ(Data().userData->rank, 1);
}

TEST_F(TournamentClientTest, EndOfTournamentAsksOnceASecondUntilANewRecordComes) {
    // The first tick comes at once and leaves 2. The time then reaches 0 after two more seconds,
    // and the seconds 2, 3, 4 and 5 give the four requests counted below.
    Join(3, 100000);
    int ended = 0;
    TournamentClock::OnTournamentEnded.Add([&] { ++ended; });
    // No answer for the next tournament: asked again once a second, never more.
    Run(5.05);  // ticks at 1 s (1 left) and 2 s (0 left: ended) to 5 s
    EXPECT_EQ(ended, 4);
    EXPECT_EQ(Sent(ep::kGetTournamentNewData), 4u);
    http_.Script(Url(ep::kGetTournamentNewData), 200,
                 R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":8,"roundDatas":[1,2,3,4,5],)"
                 R"("tournamentTimeLeft":100},"best_score":0,"rank":0})");
    // The fifth request falls into this second and finds the scripted answer, which ends the
    // repeated asking.
    Run(1.0);
    EXPECT_EQ(Data().tournamentData->tournamentId, 8);
    EXPECT_EQ(Data().userData->rank, 0);
    Run(1.0);
    // The new record starts at 100 s and one tick has passed: 99 s is 1 min 39 s.
    EXPECT_EQ(TournamentClock::Instance()->TimeLeftText(), "00h 01m 39s") << "the new record is counted down";
    EXPECT_EQ(Sent(ep::kGetTournamentNewData), 5u);
    EXPECT_EQ(ended, 5) << "one per request asked for";
}

TEST_F(TournamentClientTest, ResumeAndLobbyAskForFreshDataOneAtATime) {
    Join(1000, 100000);
    http_.SetHolding(true);
    world_.SetApplicationPaused(true);
    // Coming back from the pause is what sends the request. It is held, so the lobby opens below
    // while it is still in flight.
    world_.SetApplicationPaused(false);
    EXPECT_EQ(Sent(ep::kGetTournamentNewData), 1u);
    EXPECT_TRUE(Client().isTournamentDataLoading);
    int pages = 0;
    TournamentClock::Instance()->OnLeaderboardEnabled([&] { ++pages; });
    EXPECT_EQ(Sent(ep::kGetTournamentNewData), 1u) << "the lobby shares the request in flight";
    // The lobby's callback waits for the shared answer, so the page count rises only after this
    // release and a frame.
    http_.Release(0, HttpResult{200, R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":7}})", ""});
    world_.RunFrames(1);
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(Client().isTournamentDataLoading);
    // A failed refresh loads no page and clears the flag.
    TournamentClock::Instance()->OnLeaderboardEnabled([&] { ++pages; });
    http_.Release(0, HttpResult{});
    world_.RunFrames(1);
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(Client().isTournamentDataLoading);
}

TEST_F(TournamentClientTest, AFailedRequestRunsItsCallbackOnceWithNothingChanged) {
    Join(1000, 100000);
    // A copy, because the held record itself is what the failed report might change.
    const TournamentUser before = *Data().userData;
    engine::LogCapture log;
    http_.ClearScripts();  // every request now fails as a time-out does (status 0)
    int calls = 0;
    Client().ReportTournamentResult(5000, [&](TournamentClient::FinishOutcome outcome) {
        ++calls;
        EXPECT_EQ(outcome, TournamentClient::FinishOutcome::Failed);
    });
    // The flag is up as soon as the sender returns, before any frame has run.
    EXPECT_TRUE(Client().isReporting);
    world_.RunFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Client().isReporting);
    EXPECT_FALSE(Indicator::Instance()->IsActive());
    EXPECT_EQ(*Data().userData, before);
    EXPECT_TRUE(Client().HasPendingReport());
    EXPECT_TRUE(log.Contains("finish_tournament: no answer"));
    // The network back: the next join sends the kept score, once.
    http_.ClearScripts();
    http_.Script(Url(ep::kJoinTournament), 200, JoinAnswer(1000, 100000));
    http_.Script(Url(ep::kFinishTournament), 200, R"({"result_packet":{"status":0},"best_score":5000,"rank":1})");
    Client().JoinTournamentServer();
    // Two answers follow each other here, the join's and then that of the report it sends, so two
    // frames are run.
    world_.RunFrames(2);
    const auto finishes = http_.RequestsTo(Url(ep::kFinishTournament));
    // One is the failed report, the other its repetition after the join. The request log has
    // survived the clearing of the scripts.
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_EQ(finishes[1].fieldValue, QeMisc::EncodeBase64(R"({"tournamentId":7,"userId":42,"score":5000})"));
    EXPECT_EQ(Data().userData->score, 5000);
    EXPECT_FALSE(Client().HasPendingReport());
}

TEST_F(TournamentClientTest, BadAnswersAndUnplayableRecordsGiveTheNetworkOutcome) {
    int problems = 0;
    TournamentClient::OnNetworkProblem.Add([&] { ++problems; });
    EXPECT_FALSE(Client().TakeRunLevels()) << "nothing held";
    // Boards exist for levels 1 to 6 only, so a round of 9999 or a negative one has nothing to
    // load.
    for (int level = 1; level <= 6; ++level) {
        resources_.Put(StageLoader::EntryName(level),
                       R"({"boardSize":5,"starCount":1,"lines":[{"line":[0,1,2]}],"hiddenSpots":[]})");
    }
    struct Case {
        const char* rounds;
        bool playable;
    };
    // A run needs at least five rounds, and each of them must have a board. Four are too few, six
    // are fine, and the text "5" is read as 0, which has no board either.
    for (const Case& c : {Case{"[1,2,3,4,5]", true}, Case{"[1,2,3,4]", false}, Case{"[]", false},
                          Case{"[1,2,3,4,9999]", false}, Case{"[1,2,3,4,-2147483648]", false},
                          Case{"[1,2,3,4,\"5\"]", false}, Case{"[6,5,4,3,2,1]", true}}) {
        SCOPED_TRACE(c.rounds);
        http_.ClearScripts();
        http_.Script(Url(ep::kJoinTournament), 200, JoinAnswer(100, 60, c.rounds));
        Client().JoinTournamentServer();
        world_.RunFrames(1);
        // Taken anew for each case because problems keeps growing; the call before the loop has
        // already raised it once. An unplayable record must add exactly one.
        const int before = problems;
        EXPECT_EQ(Client().TakeRunLevels().has_value(), c.playable);
        EXPECT_EQ(problems, before + (c.playable ? 0 : 1));
    }
    // Records that are not objects leave the held ones; extreme numbers do not crash.
    const TournamentData held = *Data().tournamentData;
    http_.ClearScripts();
    http_.Script(Url(ep::kJoinTournament), 200,
                 R"({"result_packet":{"status":0},"tournament_data":[1],"user_data":"x","refresh_time":1e300})");
    Client().JoinTournamentServer();
    world_.RunFrames(1);
    EXPECT_EQ(Data().tournamentData->tournamentId, held.tournamentId);
    // Id and rounds are compared one by one and not as a whole record, because the running clock
    // may have changed the time left.
    EXPECT_EQ(Data().tournamentData->roundDatas, held.roundDatas);
    EXPECT_EQ(Data().userData->name, "Ann");
    http_.ClearScripts();
    http_.Script(Url(ep::kJoinTournament), 200,
                 R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":7,"tournamentTimeLeft":-2147483648},)"
                 R"("user_data":{"userId":42,"rank":2147483647},"refresh_time":-2147483648})");
    Client().JoinTournamentServer();
    Run(3.0);
    // The time must stay where it is after three seconds of ticks, since taking one from the
    // smallest int32 would overflow.
    EXPECT_EQ(Data().tournamentData->tournamentTimeLeft, -2147483648);
    EXPECT_LE(Sent(ep::kGetTournamentNewData), 3u) << "at most one request a second";
}

TEST_F(TournamentClientTest, SendersSkipWithoutNetworkAndStillCallBack) {
    platform::ScriptedHttpClient offline(world_.mainThread());  // the probe's checks all fail
    platform::ReachabilityProbe probe(offline, [this] { return world_.realTime(); }, {std::string(kBase) + "/", 2.0});
    // Starts from the configured settings so that the server URL and device id are kept and just
    // the probe is added.
    TournamentClient::Settings settings = TournamentClient::Configured();
    settings.probe = &probe;
    TournamentClient::Configure(settings);
    world_.RunFrames(1);
    EXPECT_FALSE(probe.IsReachable());
    int calls = 0;
    // A success adds 100 and a failure 1, so a total of 2 means that both callbacks ran once and
    // both reported failure.
    Client().JoinTournamentServer([&](bool ok) { calls += ok ? 100 : 1; });
    Client().GetTournamentNewData([&](bool ok) { calls += ok ? 100 : 1; });
    Client().RefreshTournamentRank();
    EXPECT_EQ(http_.Requests().size(), 0u);
    world_.RunFrames(1);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(Client().isTournamentDataLoading);
    // Unreachable: rechecked when asked again after 2 s, never more often.
    const int checks = probe.ChecksStarted();
    for (int i = 0; i < 30; ++i) {
        (void)probe.IsReachable();
        world_.Tick(0.1);
    }
    // The 30 frames cover 3 s. With 2 s between checks that leaves room for one recheck, while a
    // second would need about 4 s.
    EXPECT_EQ(probe.ChecksStarted() - checks, 1);
}

}  // namespace

namespace {

// The promised total is independent of the number of rows written, so a page can claim more rows
// than it holds.
std::string Page(int max, int firstRank, int count) {
    std::string rows;
    for (int i = 0; i < count; ++i) {
        rows += (i > 0 ? "," : "") + std::string(R"({"rank":)") + std::to_string(firstRank + i) + "}";
    }
    return R"({"result_packet":{"status":0},"leaderboardMax":)" + std::to_string(max) + R"(,"leaderboard":[)" + rows +
           "]}";
}

TEST_F(TournamentClientTest, LeaderboardPagesDropStaleAnswersByRequestId) {
    Join(1000, 100000);
    LeaderboardPager pager;
    std::size_t appended = 0;
    pager.onRowsAdded = [&](const std::vector<TournamentUser>& added) { appended += added.size(); };
    http_.SetHolding(true);
    pager.OnShown(&random_);
    pager.LoadRankFrom(0);
    EXPECT_TRUE(pager.isLoading);
    // Closing must also free the loading state, or the second LoadRankFrom would send nothing and
    // the held count would stay at one.
    pager.OnHidden(&random_);  // closed while the page is out
    pager.OnShown(&random_);
    pager.LoadRankFrom(0);
    ASSERT_EQ(http_.HeldCount(), 2u);
    http_.Release(0, HttpResult{200, Page(45, 1, 20), ""});  // the stale one
    world_.RunFrames(1);
    // The stale page is well formed and would fit, yet it must be dropped: it answers a request
    // made before the pager was closed.
    EXPECT_EQ(appended, 0u);
    EXPECT_TRUE(pager.isLoading) << "the current request is still out";
    pager.OnScroll(0.0F);
    EXPECT_EQ(http_.HeldCount(), 1u) << "no second request while loading";
    http_.Release(0, HttpResult{200, Page(45, 1, 20), ""});
    world_.RunFrames(1);
    EXPECT_EQ(pager.rows.size(), 20u);
    EXPECT_FALSE(pager.isLoading);
    EXPECT_EQ(pager.leaderboardMax, 45);
    pager.OnScroll(0.5F);
    EXPECT_EQ(http_.HeldCount(), 0u) << "not at the bottom";
    pager.OnScroll(0.0F);
    ASSERT_EQ(http_.HeldCount(), 1u);
    // The next page starts at the number of rows already held, here 20.
    EXPECT_EQ(DecodeBase64(http_.Requests().back().fieldValue), R"({"tournamentId":7,"userId":42,"range_from":20})");
    http_.Release(0, HttpResult{200, Page(45, 21, 25), ""});
    world_.RunFrames(1);
    // 20 and 25 rows make 45, which equals the promised maximum, so scrolling to the bottom asks
    // for nothing more.
    EXPECT_EQ(appended, 45u);
    pager.OnScroll(0.0F);
    EXPECT_EQ(http_.HeldCount(), 0u) << "all 45 rows held";

    // A server that promises more rows than it sends: at most one request a second.
    http_.SetHolding(false);
    http_.ClearScripts();
    http_.Script(Url(ep::kGetLeaderboard), 200, Page(2147483647, 0, 0));
    const std::size_t before = Sent(ep::kGetLeaderboard);
    // Raised by hand above the 45 rows held, so that the pager has a reason to ask again.
    pager.leaderboardMax = 2147483647;
    for (int frame = 0; frame < 30; ++frame) {  // three seconds of scrolling at the bottom
        pager.OnScroll(0.0F);
        world_.Tick(0.1);
    }
    // The upper bound checks the limit of one request a second over 3 s of frames; the lower one
    // checks that empty pages do not stop the asking altogether.
    EXPECT_LE(Sent(ep::kGetLeaderboard) - before, 3u);
    EXPECT_GE(Sent(ep::kGetLeaderboard) - before, 2u);
}

}  // namespace
