// The classic level flow of the game screen, on the real scene template and levels.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/Animator.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "GameSceneFixture.h"
#include "platform/PreferenceStore.h"
#include "player/PrefKeys.h"
#include "shell/Localization.h"
#include "shell/PrefabPool.h"

namespace gametest {

std::string GameSceneTest::Text(const char* name) const {
    engine::Node* n = scene->Element(name);
    const auto* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    return label != nullptr ? label->text : std::string("<none>");
}

namespace {

TEST_F(GameSceneTest, ALevelStartsWithItsLabelsAndButtons) {
    game.prefs.SetInt(PrefKeys::LastStage, 41);
    Play(42);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::ClassicGame);
    ASSERT_NE(scene->board(), nullptr);
    EXPECT_EQ(scene->board()->node()->parent(), scene->Element("gameParent"));
    EXPECT_EQ(Text("txtStage"), "lv. 42");
    EXPECT_EQ(Text("txtLink"), "0/" + std::to_string(GameData::Instance()->currentStageData->lines.size()));
    // The test stores no hint count, so this is the amount a new player starts with.
    EXPECT_EQ(Text("txtHintCount"), "3");
    EXPECT_TRUE(Shows("btnHint"));
    EXPECT_FALSE(Shows("btnRestart"));
    EXPECT_FALSE(Shows("panelFail"));
    EXPECT_FALSE(Shows("btnNextStage"));
    EXPECT_FALSE(Shows("uiDailyMap"));
    // The first completed line shows the restart button.
    Board::OnLineLinked.Invoke();
    EXPECT_TRUE(Shows("btnRestart"));
}

TEST_F(GameSceneTest, AClearStoresProgressAtOnceAndNamesTheNextLevel) {
    Play(7);
    // 3605 seconds are 60 minutes and 5 seconds. The label is expected to start with 60 minutes,
    // so a full hour is not carried over into an hours part.
    game.world.virtualWallClock().AdvanceSeconds(3600.0 + 5.0);
    Clear();
    // Reads the committed copy because the live store would also show a value that has not been
    // flushed yet.
    EXPECT_EQ(game.prefs.CommittedCopy().GetInt(PrefKeys::LastStage, 0), 7) << "flushed with the clear";
    EXPECT_TRUE(Shows("btnNextStage"));
    EXPECT_EQ(Text("txtNextStage"), "lv. 8");
    EXPECT_EQ(Text("txtStartStage"), "lv. 8");
    // rfind with position 0 can match only at the start, which makes this a prefix check; the text
    // after the 5 is left open.
    EXPECT_EQ(Text("txtClearTime").rfind("60 <color=#ffea78>m</color> 5", 0), 0U) << Text("txtClearTime");
    // Replaying a lower level does not lower the progress.
    scene->OnClickExitGame();
    Play(3);
    Clear();
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::LastStage, 0), 7);
    // The next level follows the level just played, not the stored progress: after replaying 3 it
    // is 4, although 7 is stored.
    scene->OnClickNextStage();
    EXPECT_EQ(GameData::Instance()->stage, 4);
    EXPECT_FALSE(Shows("btnNextStage"));
}

TEST_F(GameSceneTest, FirstClearOfLevel100OpensTheGiftThenLaterClearsTheReview) {
    Play(100);
    Clear();
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_GIFT"}));
    EXPECT_EQ(scene->giftLevel(), 100);
    // Stores what taking the gift would leave behind: the gift marked for level 100, and hints up
    // from 3 to 4. The gain of one is what gives the single fly after the close.
    game.prefs.SetInt(PrefKeys::StageGift(100), 1);
    game.prefs.SetInt(PrefKeys::Hint, 4);
    CloseTopPopup();  // the close refreshes the hint count with one fly
    EXPECT_EQ(scene->hintFliesStarted(), 1);
    scene->OnClickExitGame();
    // The same level is cleared again with its gift already marked, so the clear falls through to
    // the review popup.
    Play(100);
    Clear();
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_REVIEW"}));
    CloseTopPopup();
    // Reviewed: the interstitial path, no popup.
    game.prefs.SetInt(PrefKeys::ReviewedId, 1);
    scene->OnClickExitGame();
    Play(100);
    Clear();
    EXPECT_TRUE(Popups().empty());
}

TEST_F(GameSceneTest, ClearOfTheLastLevelOpensAllClearAndItsCloseLeavesForTheMapAndPromotion) {
    Play(2300);
    Clear();
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_ALL_STAGE_CLEAR"}));
    EXPECT_FALSE(Shows("btnNextStage")) << "no level above the last";
    EXPECT_EQ(Text("txtStartStage"), "lv. 2300");
    // On the last level the next button's handler must change nothing, so the stage stays 2300
    // instead of becoming 2301.
    scene->OnClickNextStage();
    EXPECT_EQ(GameData::Instance()->stage, 2300);
    // Closing this popup is what leaves the level. The mode has changed by the time the exit
    // animation is over, and the promotion popup is then expected over the map.
    CloseTopPopup();
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    game.world.RunFor(0.5);
    EXPECT_TRUE(Shows("uiDailyMap"));
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_MORE_GAMES"}));
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::LastStage, 0), 2300);
}

TEST_F(GameSceneTest, RestartKeepsTheFirstStartTimeAndTheMapResetsIt) {
    Play(5);
    const std::int64_t first = scene->timeStartGame();
    // Two seconds pass before the restart, so a restart that took a new start time would differ
    // from the first one.
    game.world.RunFor(2.0);
    Board::OnGameFailed.Invoke();
    EXPECT_TRUE(Shows("panelFail"));
    EXPECT_TRUE(Shows("btnRestart"));
    EXPECT_EQ(Text("txtFail").find("cannot"), std::string::npos);
    scene->OnClickRestart();
    EXPECT_FALSE(Shows("panelFail"));
    EXPECT_EQ(scene->timeStartGame(), first);
    scene->OnClickExitGame();
    game.world.RunFor(1.0);
    // Coming back through the map counts as a new start even for the same level, so the time must
    // now be later.
    Play(5);
    EXPECT_GT(scene->timeStartGame(), first);
}

// The fail panel offers a hint only where the hint button shows: on a tutorial level it
// names the restart alone, in every language.
TEST_F(GameSceneTest, TheFailPanelNamesOnlyTheButtonsItShows) {
    for (const char* language : {"en", "de", "ko"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Localization::SetLanguage(language));
        // Level 5 shows the hint button and level 1, a tutorial, does not, so each language is
        // checked with both texts.
        for (int level : {5, 1}) {
            SCOPED_TRACE(level);
            Play(level);
            Board::OnGameFailed.Invoke();
            ASSERT_TRUE(Shows("panelFail"));
            EXPECT_TRUE(Shows("btnRestart"));
            const bool hint = Shows("btnHint");
            EXPECT_EQ(hint, level != 1);
            // The expected term is picked from what the screen really shows, which ties the text
            // to the button; the check above fixes which level has the button.
            EXPECT_EQ(Text("txtFail"), Localization::Term(hint ? "Game Fail Panel" : "Game Fail Panel Restart"));
            scene->OnClickExitGame();
            game.world.RunFor(1.0);
        }
    }
    // The language is set through a static call and would carry over into later tests. English is
    // also needed here because the checks below look for English words.
    Localization::SetLanguage("en");
    EXPECT_NE(Localization::Term("Game Fail Panel").find("hint"), std::string::npos);
    EXPECT_EQ(Localization::Term("Game Fail Panel Restart").find("hint"), std::string::npos);
    EXPECT_NE(Localization::Term("Game Fail Panel Restart").find("Restart"), std::string::npos);
}

TEST_F(GameSceneTest, TutorialLevelsHideTheHintAndAdvanceTheirSteps) {
    // For level 1 the overlay starts in "Tutor 1-1"; one linked line moves the index to 2 and the
    // state to "Tutor 1-2". Level 2 runs the same way under its own number.
    for (int level : {1, 2}) {
        Play(level);
        EXPECT_TRUE(scene->isTutorial());
        EXPECT_FALSE(Shows("btnHint"));
        ASSERT_NE(scene->tutorialLayer(), nullptr) << level;
        auto* steps = scene->tutorialLayer()->GetComponent<engine::Animator>();
        ASSERT_NE(steps, nullptr);
        EXPECT_EQ(steps->currentState(), "Tutor " + std::to_string(level) + "-1");
        Board::OnLineLinked.Invoke();
        EXPECT_EQ(scene->tutorialIndex(), 2);
        EXPECT_EQ(steps->currentState(), "Tutor " + std::to_string(level) + "-2");
        EXPECT_FALSE(Shows("btnRestart")) << "lines advance the tutorial instead";
        Clear();
        game.world.RunFor(0.05);
        EXPECT_EQ(scene->tutorialLayer(), nullptr) << "the clear removes the overlay";
        scene->OnClickExitGame();
        // Gives the way out of the level time to play before the next one starts.
        game.world.RunFor(0.5);
    }
    Play(3);
    EXPECT_FALSE(scene->isTutorial());
    EXPECT_TRUE(Shows("btnHint"));
    EXPECT_EQ(scene->tutorialLayer(), nullptr);
}

TEST_F(GameSceneTest, WithNoHintsTheHintButtonOpensTheShopWithTheClickSound) {
    game.prefs.SetInt(PrefKeys::Hint, 0);
    Play(5);
    // Drops the sounds made while the level started, so a "Button" found below belongs to the hint
    // press.
    game.ClearAudio();
    scene->OnClickHint();
    game.world.RunFor(0.05);
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_SHOP"}));
    const auto effects = game.Effects();
    EXPECT_NE(std::find(effects.begin(), effects.end(), "Button"), effects.end());
    // A flurry of presses opens the shop once.
    scene->OnClickHint();
    scene->OnClickShop();
    game.world.RunFor(0.05);
    EXPECT_EQ(Popups().size(), 1U);
}

TEST_F(GameSceneTest, ANegativeStoredHintCountIsClampedWithOneLogLine) {
    game.prefs.SetInt(PrefKeys::Hint, -7);
    engine::LogCapture log;
    // SetUp has already loaded the scene with a valid count. It is loaded again so that the stored
    // -7 is met at start, with the log capture already listening.
    ASSERT_NE(game.world.LoadScene(SplashScene::kGameSceneEntry), nullptr);
    game.world.RunFor(0.05);
    // The second load makes a new scene, so the pointer taken in SetUp has to be replaced before
    // the helpers use it.
    scene = GameScene::Instance;
    EXPECT_EQ(Text("txtHintCount"), "0");
    // The fallback is 3, so reading 0 proves that the clamped count was written back and not just
    // shown.
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::Hint, 3), 0);
    EXPECT_TRUE(log.Contains("stored hint count -7 is negative"));
}

TEST_F(GameSceneTest, TwentyFiveHintsGainedShowTheTotalAtOnceAndTenFlies) {
    Play(5);
    game.prefs.SetInt(PrefKeys::Hint, 28);
    // The argument is the gain, while the label shows the stored total: 3 + 25 = 28. The gain sets
    // the number of flies up to a limit of 10, so 25 still starts 10.
    scene->RefreshHintCount(25);
    EXPECT_EQ(Text("txtHintCount"), "28");
    EXPECT_EQ(scene->hintFliesStarted(), 10);
    engine::Node* layer = scene->Element("uiPopup");
    // Nodes already marked for destruction are left out, since they may still be in the child
    // list.
    auto flies = [layer] {
        return std::count_if(layer->children().begin(), layer->children().end(),
                             [](const engine::Node* n) { return n->name() == "EffectHintFly" && !n->destroyPending(); });
    };
    EXPECT_EQ(flies(), 10);
    game.world.RunFor(5.0);
    EXPECT_EQ(flies(), 0) << "each fly removes itself";
}

TEST_F(GameSceneTest, ALevelStartedRightAfterLeavingAnotherKeepsItsBoard) {
    Play(5);
    // Handles can be asked whether their node still lives, which a plain pointer cannot once the
    // node is destroyed.
    engine::NodeHandle old(scene->board()->node());
    scene->OnClickExitGame();
    // A tenth of a second leaves the first level's exit still under way when level 6 starts. The
    // cleanup of the old board must then remove that board and not the new one.
    game.world.RunFor(0.1);
    scene->OnStageClicked(6);
    ASSERT_NE(scene->board(), nullptr);
    engine::NodeHandle fresh(scene->board()->node());
    game.world.RunFor(0.6);
    EXPECT_FALSE(old.Alive());
    EXPECT_TRUE(fresh.Alive());
    EXPECT_EQ(scene->board(), fresh.Get()->GetComponent<Board>());
    EXPECT_TRUE(Shows("gameParent"));
    EXPECT_TRUE(Shows("uiParent"));
}

TEST_F(GameSceneTest, AMissingOrBrokenLevelLeavesTheMapWithOneLogLine) {
    const std::filesystem::path broken = std::filesystem::temp_directory_path() / "qm_broken_stage_9.json";
    std::ofstream(broken) << "{ not a level";
    // Two kinds of failure: stage 9 leads to a file that exists but does not parse, stage 10 to a
    // path with no file behind it.
    game.resources.memory.PutPath("Stages/stage_9", broken.string());
    game.resources.memory.PutPath("Stages/stage_10", (broken.parent_path() / "qm_no_such_stage.json").string());
    for (int level : {9, 10}) {
        // The handler is called directly with the door never opened, so the mode is set by hand to
        // the map's, the screen a failed level must leave in place.
        GameData::Instance()->currentGameMode = GameData::Screen::LevelMap;
        // A new capture for each level, so that each failure has to log exactly one line of its
        // own.
        engine::LogCapture log;
        scene->OnStageClicked(level);
        game.world.RunFor(0.3);
        EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
        EXPECT_EQ(scene->board(), nullptr);
        EXPECT_EQ(log.lines().size(), 1U) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_TRUE(log.Contains("the level is skipped"));
        EXPECT_FALSE(Shows("uiParent"));
    }
    std::filesystem::remove(broken);
}

TEST_F(GameSceneTest, ALevelButtonPressedTwiceInOneFrameMakesOneBoard) {
    GameData::Instance()->currentGameMode = GameData::Screen::LevelMap;
    scene->OnStageClicked(5);
    // No frame runs between the two calls, so the second arrives before the first level's
    // transition has advanced. The first press wins, and the stage stays 5.
    scene->OnStageClicked(6);
    game.world.RunFor(0.5);
    EXPECT_EQ(GameData::Instance()->stage, 5);
    int boards = 0;
    // Walks the whole scene tree, since scene->board() gives one board and would not reveal a
    // second. A std::function is used because the lambda has to call itself.
    std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
        if (n.GetComponent<Board>() != nullptr && !n.destroyPending()) ++boards;
        for (engine::Node* c : n.children()) walk(*c);
    };
    walk(*scene->node());
    EXPECT_EQ(boards, 1);
}

}  // namespace
}  // namespace gametest
