// The tournament run on the real game scene, against a scripted score server on the
// virtual clock: exact round and total times, exits in every phase, the end-of-run
// popups and the answers that make play impossible.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "board/Board.h"
#include "engine/Animator.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "game/Door.h"
#include "game/GameLaunch.h"
#include "game/GameScene.h"
#include "platform/http/ReachabilityProbe.h"
#include "platform/http/ScriptedHttpClient.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "services/SplashScene.h"
#include "shell/Indicator.h"
#include "shell/Localization.h"
#include "shell/QePopup.h"
#include "support/HeadlessWorld.h"
#include "support/Base64Decode.h"
#include "support/TestPopup.h"
#include "tournament/QeWWW.h"
#include "tournament/TResultPopup.h"
#include "tournament/TRewardPopup.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentRequests.h"

namespace {

namespace ep = tournament::endpoint;
constexpr const char* kBase = "http://score.test";
constexpr double kFrame = 1.0 / 64.0;  // exact in binary: sums of frames are exact

// Scripts, request counts and the fixture's serverUrl all build on kBase, so a scripted answer is
// found under the URL the client really asks for.
std::string Url(std::string_view path) { return tournament::EndpointUrl(kBase, path); }

// The rounds go in as raw JSON text, so a test can pass broken values such as null or a quoted
// number. The default id 7 pairs with the tournament_tip_7 and tournament_2min_7 keys, and the
// score 6543 is the held best until a finish answer replaces it.
std::string JoinAnswer(const std::string& rounds = "[11,12,13,14,15]", int rewardId = 0, int id = 7) {
    return R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":)" + std::to_string(id) +
           R"(,"roundDatas":)" + rounds + R"(,"tournamentTimeLeft":86400,"rewardId":)" + std::to_string(rewardId) +
           R"(,"rewardRank":1},"user_data":{"userId":42,"rank":3,"score":6543,"name":"Ann","avatar":1},"refresh_time":600})";
}

std::string FinishAnswer(int best, int rank) {
    return R"({"result_packet":{"status":0},"best_score":)" + std::to_string(best) + R"(,"rank":)" +
           std::to_string(rank) + "}";
}

// Runs the real scene in a headless world whose time moves only when a test ticks it. An ASSERT
// inside a helper ends that helper alone, and the test body then carries on with the failure
// recorded.
class TournamentRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::TestPopup::Register();
        // The launch state is reached through a static accessor and is shared by all tests in the
        // process, so it is reset here and again in TearDown.
        GameLaunch::Current() = GameLaunch{};
        QeWWW::UseHttpClient(&http);
        // Begins with fresh settings rather than Configured(), so an address or probe set by an
        // earlier test does not carry over.
        TournamentClient::Settings settings;
        settings.serverUrl = kBase;
        settings.device.deviceId = "AB-CD";
        TournamentClient::Configure(settings);
        // The tip and nickname popups of a first visit are not what these tests look at.
        game.prefs.SetInt("tournament_tip_7", 1);
        // The number in the key is a tournament id: 7 is JoinAnswer's default and 8 is the
        // follow-up tournament some tests switch to. A test that uses another id sets its own key.
        game.prefs.SetInt("tournament_tip_8", 1);
        game.prefs.SetInt("tournament_tip_0", 1);
    }
    void TearDown() override {
        GameLaunch::Current() = GameLaunch{};
        // QeWWW borrows the fixture's http member, which is destroyed after TearDown, so the
        // pointer has to be withdrawn here.
        QeWWW::UseHttpClient(nullptr);
    }

    // The scene started (its silent join answered with `join`) and on the level map.
    void StartScene(const std::string& join = JoinAnswer()) {
        // Scripted before the load, because the scene sends its silent join as it starts. Some
        // tests call this helper repeatedly with different answers, and each call loads the scene
        // again.
        http.Script(Url(ep::kJoinTournament), 200, join);
        ASSERT_NE(game.world.LoadScene(SplashScene::kGameSceneEntry), nullptr);
        game.world.RunFor(0.1);
        // Read again after every load, since a pointer from an earlier load may no longer be the
        // current scene.
        scene = GameScene::Instance;
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(Door::Instance, nullptr);
        Door::Instance->DoorOpen();  // the scene starts on the closed door: open it onto the map
        game.world.RunFor(0.5);
        ASSERT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) game.world.Tick(kFrame);
    }
    // Rounds to the nearest whole frame: 1.75 s is exactly 112 frames, while 1.9 s is 121.6 and
    // becomes 122, or 1.90625 s.
    void Seconds(double s) { Frames(static_cast<int>(std::lround(s / kFrame))); }
    // From the map into the lobby, then Play and the countdown.
    void EnterLobbyAndPlay() {
        scene->OnClickTournamentJoin();
        Seconds(0.5);
        ASSERT_TRUE(Shows("leaderBoard"));
        // Returns with the countdown still running. Round 1 begins about two seconds later, so
        // tests that need it wait before calling PlayRound.
        ASSERT_TRUE(scene->RunAction("OnClickTournamentPlay"));
    }
    // Waits for the round's clock to start (at most 1 s), then lets it run `frames` frames.
    void PlayRound(int frames) {
        // Steps one frame at a time to stop on the very frame the clock is switched on, so that
        // exactly `frames` frames are counted afterwards. The limit of 64 frames turns a clock
        // that does not start into a failed assertion instead of an endless loop.
        for (int i = 0; i < 64 && !scene->isTournamentTimerRunning; ++i) Frames(1);
        ASSERT_TRUE(scene->isTournamentTimerRunning);
        Frames(frames);
    }
    // Raises the board's own cleared event, so the scene reacts as it would to a solved level
    // without the test having to solve one.
    void ClearRound() { Board::OnTournamentRoundCleared.Invoke(); }
    // Looks at the whole parent chain, so an element under a hidden parent counts as not shown. A
    // name that does not exist also gives false, so a misspelt name would satisfy an EXPECT_FALSE.
    [[nodiscard]] bool Shows(const char* name) const {
        engine::Node* n = scene->Element(name);
        return n != nullptr && n->activeInHierarchy();
    }
    [[nodiscard]] std::string Text(const char* name) const {
        engine::Node* n = scene->Element(name);
        const auto* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
        // The marker keeps a missing node or label apart from a label whose text is empty.
        return label != nullptr ? label->text : std::string("<none>");
    }
    // Names come in list order with the topmost popup last, which is the one CloseTopPopup closes.
    // Comparing the whole list also catches popups stacked by mistake.
    [[nodiscard]] std::vector<std::string> Popups() const {
        std::vector<std::string> names;
        for (const QePopup* p : QePopup::listPopup()) names.push_back(p->templateName());
        return names;
    }
    void CloseTopPopup() {
        ASSERT_FALSE(QePopup::listPopup().empty());
        QePopup::listPopup().back()->Close();
        // One second lets the closing finish and whatever follows appear, such as the result popup
        // after the gift.
        Seconds(1.0);
    }
    // The finish requests sent, as the JSON they carried.
    [[nodiscard]] std::vector<nlohmann::json> Finishes() const {
        std::vector<nlohmann::json> sent;
        for (const auto& post : http.RequestsTo(Url(ep::kFinishTournament))) {
            // Parsing with exceptions off turns an unreadable body into a discarded value, so the
            // list still has one entry per request.
            sent.push_back(nlohmann::json::parse(DecodeBase64(post.fieldValue), nullptr, false));
        }
        return sent;
    }
    [[nodiscard]] std::size_t Sent(std::string_view path) const { return http.RequestsTo(Url(path)).size(); }

    testsupport::HeadlessWorld game;
    // Declared after game because it is built with that world's main thread. Members are destroyed
    // in reverse order, so the client goes before the world.
    platform::ScriptedHttpClient http{game.world.mainThread()};
    GameScene* scene = nullptr;
};

// Frames of play per round; each round's clock counts exactly these frames.
constexpr int kRoundFrames[5] = {64 * 3 + 5, 64 * 2 + 33, 64 * 7, 17, 64 * 61 + 1};

TEST_F(TournamentRunTest, FiveRoundsScoreOnlyTheirClockAndTheResultFollowsTheGift) {
    StartScene();
    EXPECT_EQ(Sent(ep::kJoinTournament), 1u) << "the silent join at scene start";
    // The report goes out by itself after the fifth clear, so its answer must be in place before
    // then.
    http.Script(Url(ep::kFinishTournament), 200, FinishAnswer(3000, 2));
    EnterLobbyAndPlay();
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::TournamentGame);
    EXPECT_TRUE(Shows("tournamentCountDown"));
    EXPECT_EQ(Text("txtTournamentRound"), "Round <Size=40>1/5</Size>");
    EXPECT_EQ(Text("txtTournamentPlayTime"), "00:00.<size=28>00</size>");
    EXPECT_FALSE(Shows("btnShop"));
    EXPECT_FALSE(Shows("btnHint"));
    EXPECT_EQ(scene->tournamentRound, 0);
    Seconds(1.9);
    // 122 frames have passed here, 1.90625 s. The ten frames of the next wait bring it to 2.0625
    // s, just past the two-second countdown.
    EXPECT_EQ(scene->tournamentRound, 0) << "still counting down";
    Seconds(0.15);
    EXPECT_FALSE(Shows("tournamentCountDown"));
    EXPECT_EQ(scene->tournamentRound, 1);
    // Rounds run with a finer fixed step of 0.01. It must return to 0.02 when the run ends or is
    // left, which is checked further down and in the exit test.
    EXPECT_FLOAT_EQ(scene->tournamentFixedStep, 0.01F);
    EXPECT_TRUE(Shows("txtTournamentPlayTime"));
    EXPECT_FALSE(Shows("txtStage"));
    std::int64_t frames = 0;
    for (int round = 1; round <= 5; ++round) {
        EXPECT_EQ(scene->tournamentRound, round);
        EXPECT_EQ(TournamentClient::Instance()->tournamentRound, round) << "the driver's state.tournament.round";
        EXPECT_EQ(Text("txtTournamentRound"), "Round <Size=40>" + std::to_string(round) + "/5</Size>");
        ASSERT_NE(scene->board(), nullptr);
        EXPECT_EQ(GameData::Instance()->currentStageData->lines.empty(), false);
        PlayRound(kRoundFrames[round - 1]);
        frames += kRoundFrames[round - 1];
        // The total runs across rounds and is not reset by a new one: after round 1 it is 197 / 64
        // = 3.078125 s, after round 2 it is 358 / 64 = 5.59375 s. All of these are exact in
        // binary, so no tolerance is needed.
        EXPECT_DOUBLE_EQ(scene->tournamentTime, static_cast<double>(frames) * kFrame) << "round " << round;
        ClearRound();
        EXPECT_FALSE(scene->isTournamentTimerRunning);
        Seconds(1.0);
        EXPECT_DOUBLE_EQ(scene->tournamentTime, static_cast<double>(frames) * kFrame) << "the pause adds nothing";
        Seconds(0.75);  // past the 1.7 s pause: the next round, or the report
    }
    // The score is the total in hundredths of a second, cut off and not rounded. The five rounds
    // make 4728 frames, or 73.875 s, and 7387.5 becomes 7387.
    const std::int32_t expected = static_cast<std::int32_t>(std::floor(static_cast<double>(frames) * kFrame * 100.0));
    EXPECT_EQ(scene->TournamentScore(), expected);
    EXPECT_EQ(Sent(ep::kFinishTournament), 1u);
    EXPECT_EQ(Finishes()[0]["score"], expected);
    EXPECT_EQ(Finishes()[0]["tournamentId"], 7);
    EXPECT_FLOAT_EQ(scene->tournamentFixedStep, 0.02F);
    // First finished run of this tournament: the gift first (its key before the hint), then the result.
    EXPECT_EQ(game.prefs.GetInt("tournament_2min_7", 0), 1);
    // Just one popup is open at a time: the result must wait until the gift has been closed.
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_TOURNAMENT_CLEAR_2_MIN"}));
    CloseTopPopup();
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_TOURNAMENT_CLEAR"}));
    CloseTopPopup();
    EXPECT_TRUE(Shows("leaderBoard"));
    EXPECT_TRUE(Shows("btnShop") || !Shows("uiParent"));
    EXPECT_EQ(AdsManager::Instance()->placement, Placement::Tournament);
    // Both values come from the finish answer and replace the 6543 and rank 3 of the join. The
    // server's best counts here, not the time just played.
    EXPECT_EQ(GameData::Instance()->userData->score, 3000);
    EXPECT_EQ(GameData::Instance()->userData->rank, 2);
}

// The round label keeps its English text in English and speaks the player's language
// otherwise; so does the result's rank line.
TEST_F(TournamentRunTest, RoundLabelAndResultRankSpeakThePlayersLanguage) {
    struct Case {
        const char* language;
        const char* round2;
        const char* rankPrefix;
    };
    // The third column is only the start of the rank line, since the rank itself follows the
    // opening size tag.
    const Case cases[] = {{"en", "Round <Size=40>2/5</Size>", "TOP <size=60>"},
                          {"de", "Turnierrunde <Size=40>2/5</Size>", "PLATZ <size=60>"},
                          {"ko", "\xED\x86\xA0\xEB\x84\x88\xEB\xA8\xBC\xED\x8A\xB8 \xEB\x9D\xBC\xEC\x9A\xB4\xEB\x93\x9C <Size=40>2/5</Size>",
                           "\xEC\x88\x9C\xEC\x9C\x84 <size=60>"}};
    StartScene();
    http.Script(Url(ep::kFinishTournament), 200, FinishAnswer(3000, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Switched before entering the lobby, so the labels written during this run use the new
        // language.
        ASSERT_TRUE(Localization::SetLanguage(c.language));
        EnterLobbyAndPlay();
        Seconds(2.1);
        ASSERT_EQ(scene->tournamentRound, 1);
        PlayRound(10);
        ClearRound();
        Seconds(1.75);
        EXPECT_EQ(Text("txtTournamentRound"), c.round2);
        for (int round = 2; round <= 5; ++round) {
            PlayRound(10);
            ClearRound();
            Seconds(1.75);
        }
        while (!Popups().empty() && Popups().back() != "POPUP_TOURNAMENT_CLEAR") CloseTopPopup();
        // The gift comes only with the first of the three runs, because its key is set from then
        // on. The loop above closes it when it is there and stops at the result.
        ASSERT_EQ(Popups(), std::vector<std::string>{"POPUP_TOURNAMENT_CLEAR"});
        auto* result = QePopup::listPopup().back()->node()->GetComponent<TResultPopup>();
        ASSERT_NE(result, nullptr);
        const auto* rank = result->txtRank.Get()->GetComponent<engine::Label>();
        EXPECT_TRUE(rank->text.starts_with(c.rankPrefix)) << rank->text;
        CloseTopPopup();
        // Goes back to the map because EnterLobbyAndPlay starts from there for the next language.
        scene->OnClickTournamentExitToLevelMap();
        Seconds(0.5);
    }
    // The language is global state, so it is put back for the tests that follow.
    Localization::SetLanguage("en");
}

// Hundredths are cut, not rounded, so 59.999 stays at 59.99 and does not roll over to a minute.
// Minutes may grow past two digits, as 6000 s shows, and a negative time reads as zero.
TEST_F(TournamentRunTest, PlayTimeLabelShowsMinutesUncappedSecondsAndHundredths) {
    EXPECT_EQ(GameScene::TournamentPlayTimeText(0.0), "00:00.<size=28>00</size>");
    EXPECT_EQ(GameScene::TournamentPlayTimeText(65.43), "01:05.<size=28>43</size>");
    EXPECT_EQ(GameScene::TournamentPlayTimeText(6000.0), "100:00.<size=28>00</size>");
    EXPECT_EQ(GameScene::TournamentPlayTimeText(59.999), "00:59.<size=28>99</size>");
    EXPECT_EQ(GameScene::TournamentPlayTimeText(-3.0), "00:00.<size=28>00</size>");
    // The running clock writes the same text.
    StartScene();
    EnterLobbyAndPlay();
    Seconds(2.0);
    PlayRound(64 * 65 + 28);  // 65.4375 s
    EXPECT_EQ(Text("txtTournamentPlayTime"), "01:05.<size=28>43</size>");
    // Label and score must cut the same way: 4188 frames are 65.4375 s, which gives 43 hundredths
    // on the label and 6543 from 6543.75 in the score.
    EXPECT_EQ(scene->TournamentScore(), 6543);
}

// All phases share one scene. Each exit must drop the run, ask once for the game interstitial and
// land in the lobby, ready for the next Play.
TEST_F(TournamentRunTest, ExitInEveryPhaseDropsTheRunWithTheGameInterstitial) {
    StartScene();
    struct Phase {
        const char* name;
        double afterPlay;  // seconds after Play before the exit
        bool clearFirst;   // the round is cleared (between rounds)
    };
    const Phase phases[] = {
        {"countdown", 1.0, false},
        {"lead-in", 2.3, false},  // 0.3 s into round 1: its clock has not started
        {"playing", 4.0, false},
        {"between rounds", 4.0, true},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        // The counter keeps growing over the phases, so each one compares with its own starting
        // value.
        const std::int32_t gameRequests = AdsManager::Instance()->requestCount;
        // Only the first phase comes from the map. The later ones are already in the lobby, where
        // the previous exit left them.
        if (!Shows("leaderBoard")) {
            scene->OnClickTournamentJoin();
            Seconds(0.5);
        }
        ASSERT_TRUE(scene->RunAction("OnClickTournamentPlay"));
        Seconds(phase.afterPlay);
        if (phase.clearFirst) {
            ClearRound();
            Seconds(0.5);
        }
        // The exit leaves the total standing instead of clearing it, so an unchanged value shows
        // that no frame was added afterwards.
        const double timeAtExit = scene->tournamentTime;
        scene->OnBackKey();
        EXPECT_EQ(AdsManager::Instance()->requestCount, gameRequests + 1);
        EXPECT_EQ(AdsManager::Instance()->placement, Placement::Game);
        // Long enough to outlast the countdown, the lead-in and the pause between rounds, so any
        // step still scheduled after the exit would show up in the checks below.
        Seconds(5.0);
        EXPECT_FALSE(scene->isTournamentTimerRunning);
        EXPECT_DOUBLE_EQ(scene->tournamentTime, timeAtExit) << "no clock runs after the exit";
        if (std::string(phase.name) == "lead-in") {
            EXPECT_EQ(scene->tournamentTime, 0.0) << "the clock never started";
        }
        EXPECT_EQ(scene->tournamentRound, 0) << "no round starts after the exit";
        EXPECT_EQ(TournamentClient::Instance()->tournamentRound, 0);
        EXPECT_FALSE(Shows("tournamentCountDown"));
        EXPECT_TRUE(Shows("leaderBoard"));
        EXPECT_EQ(scene->board(), nullptr);
        EXPECT_FLOAT_EQ(scene->tournamentFixedStep, 0.02F);
        // The lobby keeps the same mode as a round, so the mode alone does not tell them apart.
        // The board being null and the round being 0 do.
        EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::TournamentGame);
        EXPECT_EQ(Sent(ep::kFinishTournament), 0u);
        EXPECT_TRUE(Popups().empty());
    }
    // Back in the lobby: back leaves it for the map, with the hint control again.
    scene->OnBackKey();
    Seconds(0.5);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    EXPECT_FALSE(Shows("leaderBoard"));
}

TEST_F(TournamentRunTest, RestartOfAFailedRoundKeepsTheRoundAndTheRunningClock) {
    StartScene();
    EnterLobbyAndPlay();
    Seconds(2.0);
    ClearRound();
    Seconds(1.75);
    ASSERT_EQ(scene->tournamentRound, 2);
    PlayRound(64);
    const double before = scene->tournamentTime;
    const Board* failed = scene->board();
    // Raises the failure event directly, as ClearRound does for a clear. Failing must not stop the
    // clock, which is measured below.
    Board::OnGameFailed.Invoke();
    EXPECT_TRUE(Shows("panelFail"));
    EXPECT_FALSE(Shows("btnHint"));
    EXPECT_EQ(Text("txtFail"), Localization::Term("Game Fail Panel Restart")) << "no hint offered in a round";
    Frames(32);
    scene->OnClickRestart();
    EXPECT_FALSE(Shows("panelFail"));
    EXPECT_NE(scene->board(), failed) << "a new board of the same level";
    EXPECT_EQ(scene->tournamentRound, 2);
    Frames(32);
    EXPECT_TRUE(scene->isTournamentTimerRunning);
    // The 64 frames are 32 on the fail panel and 32 on the new board, one second in all. A restart
    // therefore costs the player time and cannot be used to pause.
    EXPECT_DOUBLE_EQ(scene->tournamentTime, before + 64 * kFrame) << "the clock ran through the failure and restart";
    // The hint control is hidden in rounds and the hint key does nothing.
    EXPECT_FALSE(Shows("btnHint"));
    const int hints = GameData::Instance()->HintCount();
    scene->OnClickHint();
    Frames(2);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(GameData::Instance()->HintCount(), hints);
    // The restart key during the pause after a clear changes nothing.
    ClearRound();
    const Board* cleared = scene->board();
    const double total = scene->tournamentTime;
    // Between rounds the cleared board is still in place. A restart accepted here would replay a
    // finished round or disturb the step to the next one.
    scene->OnClickRestart();
    Frames(8);
    EXPECT_EQ(scene->board(), cleared);
    EXPECT_EQ(scene->tournamentRound, 2);
    Seconds(1.75);
    EXPECT_EQ(scene->tournamentRound, 3);
    // 120 frames, 1.875 s, have passed since the clear. Round 3 has begun, but its clock is still
    // in the lead-in, so the total has not moved.
    EXPECT_DOUBLE_EQ(scene->tournamentTime, total);
}

TEST_F(TournamentRunTest, FifthBoardClearedOfflineReportsNothingAndTheExitReturnsToTheLobby) {
    StartScene();
    EnterLobbyAndPlay();
    Seconds(2.0);
    for (int round = 1; round <= 4; ++round) {
        PlayRound(10);
        ClearRound();
        Seconds(1.75);
    }
    PlayRound(10);
    // The network goes away during the last round.
    platform::ScriptedHttpClient offline(game.world.mainThread());
    platform::ReachabilityProbe probe(offline, [this] { return game.world.realTime(); }, {std::string(kBase) + "/", 2.0});
    // Gives the probe time to ask and get its failure before reachability is read.
    Frames(2);
    TournamentClient::Settings settings = TournamentClient::Configured();
    settings.probe = &probe;
    TournamentClient::Configure(settings);
    ASSERT_FALSE(TournamentClient::Instance()->IsNetworkReachable());
    ClearRound();
    // Well past the 1.7 s pause after which the report would normally go out. Without a network
    // the run simply stops on the cleared board until the player leaves.
    Seconds(3.0);
    EXPECT_EQ(Sent(ep::kFinishTournament), 0u);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(game.prefs.GetInt("tournament_2min_7", 0), 0) << "no gift";
    EXPECT_NE(scene->board(), nullptr) << "the cleared board stays";
    scene->OnClickExitGame();
    Seconds(0.5);
    EXPECT_TRUE(Shows("leaderBoard"));
    // Leaving an unreported run counts as leaving a game, unlike the Tournament placement seen
    // after a reported one.
    EXPECT_EQ(AdsManager::Instance()->placement, Placement::Game);
    // The settings hold a pointer to the probe, a local of this test, and TearDown does not
    // reconfigure the client. It must be cleared before the test returns.
    settings.probe = nullptr;
    TournamentClient::Configure(settings);
}

TEST_F(TournamentRunTest, ASecondRunShowsTheResultWithoutTheGiftAndAFailedReportIsNotRecorded) {
    StartScene();
    game.prefs.SetInt("tournament_2min_7", 1);  // this tournament's gift was given
    // The request does reach the server, which answers with an error. Unlike the offline case, the
    // run still ends with the result popup.
    http.Script(Url(ep::kFinishTournament), 500, "busy");
    // Taken before the run, so that a hint given along with the result would show as a difference.
    const int hints = GameData::Instance()->HintCount();
    EnterLobbyAndPlay();
    Seconds(2.0);
    for (int round = 1; round <= 5; ++round) {
        PlayRound(20);
        ClearRound();
        Seconds(1.75);
    }
    Frames(2);
    ASSERT_EQ(Sent(ep::kFinishTournament), 1u);
    // A failed report must also take down the busy indicator, or it would stay over the result.
    EXPECT_FALSE(Indicator::Instance()->IsActive());
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_TOURNAMENT_CLEAR"}));
    EXPECT_EQ(GameData::Instance()->HintCount(), hints) << "no gift hint";
    // The time was not recorded: no rank, no new-best marker; the score waits for one retry.
    auto* result = dynamic_cast<TResultPopup*>(QePopup::listPopup().back());
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->objNewBest.Get()->activeSelf());
    EXPECT_EQ(result->txtRank.Get()->GetComponent<engine::Label>()->text, "Time not recorded");
    EXPECT_TRUE(TournamentClient::Instance()->HasPendingReport());
    EXPECT_EQ(GameData::Instance()->userData->score, 6543) << "the held best stays";
}

TEST_F(TournamentRunTest, TheBackKeyWaitsForTheFinishReport) {
    StartScene();
    EnterLobbyAndPlay();
    Seconds(2.0);
    for (int round = 1; round <= 4; ++round) {
        PlayRound(5);
        ClearRound();
        Seconds(1.75);
    }
    PlayRound(5);
    // Turned on before the fifth clear, so the finish request stays unanswered and the client
    // remains in its reporting state until Release.
    http.SetHolding(true);
    ClearRound();
    Seconds(1.75);
    ASSERT_TRUE(TournamentClient::Instance()->isReporting);
    EXPECT_TRUE(Indicator::Instance()->IsActive());
    // Both ways out are tried, because each could drop the run while its score is still on the
    // way.
    scene->OnBackKey();
    scene->OnClickExitGame();
    Frames(4);
    EXPECT_FALSE(Shows("leaderBoard")) << "neither the back key nor the exit drops a run being reported";
    EXPECT_NE(scene->board(), nullptr);
    platform::HttpResult answer;
    answer.status = 200;
    answer.body = FinishAnswer(100, 1);
    // Answers the first held request, index 0. The answer is handled in the frames that follow, so
    // the popups are checked only after two ticks.
    ASSERT_TRUE(http.Release(0, answer));
    Frames(2);
    EXPECT_FALSE(Indicator::Instance()->IsActive());
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_TOURNAMENT_CLEAR_2_MIN"}));
}

// A run belongs to the tournament it started in. When the current id has changed by the time the
// fifth board is cleared, its time must not be sent under the new id.
TEST_F(TournamentRunTest, ARunWhoseTournamentEndedIsNotReportedForTheNextOne) {
    StartScene();
    EnterLobbyAndPlay();
    Seconds(2.0);
    for (int round = 1; round <= 4; ++round) {
        PlayRound(5);
        ClearRound();
        Seconds(1.75);
    }
    PlayRound(5);
    // The tournament ended mid-run and the next one's record came in.
    GameData::Instance()->tournamentData->tournamentId = 8;
    GameData::Instance()->tournamentData->roundDatas = {21, 22, 23, 24, 25};
    ClearRound();
    Seconds(1.75);
    EXPECT_EQ(Sent(ep::kFinishTournament), 0u);
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_TOURNAMENT_CLEAR_2_MIN"}));
    // The gift popup opens for the finished run, but the key of tournament 8 stays unset, so its
    // first finished run can still earn one.
    EXPECT_EQ(game.prefs.GetInt("tournament_2min_8", 0), 0) << "the next tournament's gift is still to come";
}

TEST_F(TournamentRunTest, TheRewardPopupOpensOnlyForARewardAndItsHintsFlyOnlyWhenAccepted) {
    struct Case {
        int rewardId;
        int claimStatus;  // HTTP status of the claim's answer; 0: no popup expected
        int flies;
    };
    // One row without a reward, one whose claim succeeds and one whose claim fails. Reward id 0
    // means there is nothing to offer.
    const Case cases[] = {{0, 0, 0}, {5, 200, 3}, {5, 500, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rewardId);
        SCOPED_TRACE(c.claimStatus);
        // Drops the previous row's answers, so the join and claim scripted for this row are the
        // ones used.
        http.ClearScripts();
        http.Script(Url(ep::kAcceptTournamentReward), c.claimStatus == 0 ? 200 : c.claimStatus,
                    R"({"result_packet":{"status":0}})");
        StartScene(JoinAnswer("[11,12,13,14,15]", c.rewardId));
        Frames(4);
        if (c.claimStatus == 0) {
            EXPECT_TRUE(Popups().empty());
            continue;
        }
        ASSERT_EQ(Popups(), std::vector<std::string>({"POPUP_TOURNAMENT_WIN"}));
        // The counter may already be above zero, so the check below uses the difference.
        const int flies = scene->hintFliesStarted();
        auto* reward = dynamic_cast<TRewardPopup*>(QePopup::listPopup().back());
        ASSERT_NE(reward, nullptr);
        reward->OnClickYes();
        Seconds(1.5);
        EXPECT_TRUE(Popups().empty());
        // The popup closes after either answer, but the hints fly only once the server has
        // accepted the claim: three for status 200, none for 500.
        EXPECT_EQ(scene->hintFliesStarted() - flies, c.flies);
    }
}

TEST_F(TournamentRunTest, AnswersThatMakePlayImpossibleOpenTheNetworkPopupAndSendNothing) {
    // Too few rounds, none, no list, an unknown level, numbers out of range and an entry of the
    // wrong type. The rest of each join answer is valid, so the rounds alone must stop the run.
    const char* rounds[] = {"[11,12]", "[]", "null", "[11,12,13,14,999999]", "[-1,0,2147483647,12,13]",
                            "[11,12,13,14,\"15\"]"};
    for (const char* r : rounds) {
        SCOPED_TRACE(r);
        http.ClearScripts();
        StartScene(JoinAnswer(r));
        scene->OnClickTournamentJoin();
        Seconds(0.5);
        // Counted after the lobby has opened, so opening it is not held against the Play presses
        // that follow.
        const std::size_t before = http.RequestsTo(Url(ep::kJoinTournament)).size();
        // Pressing Play three times must leave one popup, not a stack of three.
        for (int i = 0; i < 3; ++i) {
            (void)scene->RunAction("OnClickTournamentPlay");
            Frames(2);
        }
        EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_INTERNET"}));
        EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
        EXPECT_FALSE(Shows("tournamentCountDown"));
        EXPECT_EQ(scene->tournamentRound, 0);
        EXPECT_EQ(http.RequestsTo(Url(ep::kJoinTournament)).size(), before);
        EXPECT_EQ(Sent(ep::kFinishTournament), 0u);
        // Closed here so that it does not appear in the next row's popup list.
        CloseTopPopup();
    }
    // No tournament record at all: the join fails, the tournament button shows the network popup.
    http.ClearScripts();
    StartScene(R"({"result_packet":{"status":0},"tournament_data":"x","user_data":7})");
    // Records from the earlier joins may still be held by the GameData singleton. Dropping both
    // gives the state of a player who has no tournament data.
    GameData::Instance()->userData.reset();
    GameData::Instance()->tournamentData.reset();
    scene->OnClickTournamentJoin();
    Seconds(0.5);
    EXPECT_FALSE(Shows("leaderBoard"));
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_INTERNET"}));
}

TEST_F(TournamentRunTest, TheEndOfTheTournamentClosesTheLobbyToTheDoorAndResetsTheMode) {
    StartScene();
    scene->OnClickTournamentJoin();
    Seconds(0.5);
    ASSERT_TRUE(Shows("leaderBoard"));
    // Scripted before time runs out, since the client asks for the next tournament as soon as this
    // one ends. It carries id 8.
    http.Script(Url(ep::kGetTournamentNewData), 200, JoinAnswer("[11,12,13,14,15]", 0, 8));
    // Shortens the 86400 s of the join to one second, so the wait below passes the end of the
    // tournament.
    GameData::Instance()->tournamentData->tournamentTimeLeft = 1;
    Seconds(1.5);
    EXPECT_FALSE(Shows("leaderBoard"));
    EXPECT_TRUE(Shows("panelDoor"));
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::Door);
}

TEST_F(TournamentRunTest, ExtremeNumbersInTheRecordsStillPlayAndReportARun) {
    // SetUp covers only ids 0, 7 and 8, so the tip for this id is switched off here, before the
    // scene loads.
    game.prefs.SetInt("tournament_tip_2147483647", 1);
    StartScene(R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":2147483647,"roundDatas":[11,12,13,14,15],)"
               R"("tournamentTimeLeft":2147483647,"rewardId":-2147483648,"rewardRank":2147483647},)"
               R"("user_data":{"userId":42,"rank":2147483647,"score":2147483647,"name":"Ann"},"refresh_time":-1})");
    // The answer is extreme as well: the largest 32-bit best and a negative rank must not keep the
    // result from being shown.
    http.Script(Url(ep::kFinishTournament), 200, FinishAnswer(2147483647, -5));
    EXPECT_TRUE(Popups().empty()) << "a negative reward id offers nothing";
    EnterLobbyAndPlay();
    Seconds(2.0);
    for (int round = 1; round <= 5; ++round) {
        PlayRound(3);
        ClearRound();
        Seconds(1.75);
    }
    ASSERT_EQ(Finishes().size(), 1u);
    EXPECT_EQ(Finishes()[0]["tournamentId"], 2147483647);
    // Fifteen frames in total are 0.234375 s, a score of 23. The huge held best of the join must
    // not find its way into the report.
    EXPECT_EQ(Finishes()[0]["score"], scene->TournamentScore());
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_TOURNAMENT_CLEAR_2_MIN"}));
    EXPECT_EQ(game.prefs.GetInt("tournament_2min_2147483647", 0), 1);
    // Ten seconds in the lobby with a refresh period of -1: rank requests stay a trickle.
    CloseTopPopup();
    // The first close takes away the gift and this one the result behind it, which leaves the
    // lobby, where ranks are refreshed.
    CloseTopPopup();
    const std::size_t ranks = Sent(ep::kRefreshTournamentRank);
    Seconds(10.0);
    // Ten seconds are 640 frames. If a period of -1 counted as always due, there could be a
    // request on nearly every one of them.
    EXPECT_LE(Sent(ep::kRefreshTournamentRank) - ranks, 3u);
}

}  // namespace
