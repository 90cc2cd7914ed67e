// The door and the level map on the real game screen, pressed through the input system as
// a player presses them: the way in and out, bad level files chosen on the map, and
// flurries of presses.
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/Door.h"
#include "game/StageScroll.h"
#include "GameSceneFixture.h"
#include "player/Define.h"
#include "player/PrefKeys.h"

namespace gametest {
namespace {

class DoorFlowTest : public GameSceneTest {
protected:
    // Queues a press and release at the centre of `node`; the next frame dispatches them.
    void Tap(const engine::Node& node) {
        const engine::Vec2 at = node.TransformPoint(node.rect().center());
        game.world.input().PointerDown(0, at);
        game.world.input().PointerUp(0, at);
    }
    void Frame() { game.world.Tick(1.0 / 60.0); }
    [[nodiscard]] engine::Node* DoorButton() const { return Door::Instance->btnDoorOpen->node(); }
    // The shown map's button of `level`, scrolled into sight.
    [[nodiscard]] engine::Node* LevelButton(std::int32_t level) {
        StageScroll* map = StageScroll::Shown(game.world);
        std::string why;
        engine::Node* button = map != nullptr ? map->RevealButton(level, &why) : nullptr;
        EXPECT_NE(button, nullptr) << "level " << level << ": " << (map == nullptr ? "no map shown" : why);
        return button;
    }
    [[nodiscard]] engine::Animator& Canvas() const {
        return *scene->Element("animCanvas")->GetComponent<engine::Animator>();
    }
    [[nodiscard]] int Boards() const {
        int boards = 0;
        std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
            if (n.GetComponent<Board>() != nullptr && !n.destroyPending()) ++boards;
            for (engine::Node* c : n.children()) walk(*c);
        };
        walk(*scene->node());
        return boards;
    }
    void OpenDoorOntoTheMap() {
        Tap(*DoorButton());
        game.world.RunFor(1.0);  // the transition and the map's fill
        ASSERT_TRUE(Shows("uiDailyMap"));
    }
};

TEST_F(DoorFlowTest, TheDoorOpensOntoTheMapWhoseButtonsPlayAndTheBackKeyReturnsStepByStep) {
    game.prefs.SetInt(PrefKeys::LastStage, 2);
    game.world.RunFor(0.1);
    EXPECT_TRUE(Shows("panelDoor"));
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::Door);
    OpenDoorOntoTheMap();
    EXPECT_FALSE(Shows("panelDoor"));
    EXPECT_TRUE(Door::Instance->isDoorOpened);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    // The current level is 3; its button starts it.
    Tap(*LevelButton(3));
    game.world.RunFor(0.5);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::ClassicGame);
    EXPECT_EQ(GameData::Instance()->stage, 3);
    EXPECT_NE(scene->board(), nullptr);
    EXPECT_TRUE(Shows("uiParent"));
    EXPECT_FALSE(Shows("uiDailyMap"));
    // Back: the level to the map, the map to the closed door, the door to the exit popup.
    scene->OnBackKey();
    game.world.RunFor(1.0);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    EXPECT_TRUE(Shows("uiDailyMap"));
    scene->OnBackKey();
    game.world.RunFor(0.5);
    EXPECT_FALSE(Door::Instance->isDoorOpened);
    EXPECT_TRUE(Shows("panelDoor"));
    EXPECT_FALSE(Shows("uiDailyMap"));
    scene->OnBackKey();
    game.world.RunFor(0.5);
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_EXIT"}));
}

TEST_F(DoorFlowTest, AMissingOrBrokenLevelFileChosenOnTheMapIsOneLogLineAndTheMapStays) {
    const std::filesystem::path broken = std::filesystem::temp_directory_path() / "qm_door_broken_stage_9.json";
    std::ofstream(broken) << "{ \"lines\": [ oops";
    game.resources.memory.PutPath("Stages/stage_9", broken.string());
    game.resources.memory.PutPath("Stages/stage_10", (broken.parent_path() / "qm_door_no_such_stage.json").string());
    game.prefs.SetInt(PrefKeys::LastStage, 10);
    OpenDoorOntoTheMap();
    for (int level : {9, 10}) {
        SCOPED_TRACE(level);
        engine::LogCapture log;
        Tap(*LevelButton(level));
        game.world.RunFor(0.5);
        EXPECT_EQ(log.lines().size(), 1U) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
        EXPECT_TRUE(Shows("uiDailyMap"));
        EXPECT_FALSE(Shows("uiParent"));
        EXPECT_EQ(Boards(), 0);
    }
    // The map still works: a readable level plays.
    Tap(*LevelButton(11));
    game.world.RunFor(0.5);
    EXPECT_EQ(GameData::Instance()->stage, 11);
    EXPECT_EQ(Boards(), 1);
    std::filesystem::remove(broken);
}

TEST_F(DoorFlowTest, TheDoorButtonTwiceInOneFrameOrAgainDuringItsTransitionOpensOnce) {
    Tap(*DoorButton());
    Tap(*DoorButton());
    Frame();
    EXPECT_EQ(Canvas().currentState(), "Door Open");
    game.world.RunFor(0.3);
    const float partWay = Canvas().time();
    Tap(*DoorButton());  // still on screen while the door opens
    game.world.RunFor(0.1);
    EXPECT_GT(Canvas().time(), partWay) << "the transition went on, it did not start again";
    game.world.RunFor(1.0);
    EXPECT_TRUE(Door::Instance->isDoorOpened);
    EXPECT_EQ(StageScroll::Shown(game.world)->Data.size(), static_cast<std::size_t>(Define::STAGE_MAX));
}

TEST_F(DoorFlowTest, LevelButtonsPressedDuringTransitionsOrTogetherStartOneLevel) {
    game.prefs.SetInt(PrefKeys::LastStage, 20);
    // During the door's transition, as soon as the map lists its levels.
    Tap(*DoorButton());
    game.world.RunFor(0.52);
    ASSERT_EQ(Canvas().currentState(), "Door Open");
    ASSERT_TRUE(Canvas().IsPlaying());
    engine::Node* five = LevelButton(5);
    engine::Node* six = LevelButton(6);
    Tap(*five);
    Tap(*six);  // the same frame
    Frame();
    Tap(*six);  // the next frames, while "Stage To LevelPlay" plays
    Frame();
    Tap(*five);
    game.world.RunFor(1.0);
    EXPECT_EQ(GameData::Instance()->stage, 5);
    EXPECT_EQ(Boards(), 1);
    EXPECT_FALSE(Shows("panelDoor"));
    EXPECT_FALSE(Shows("uiDailyMap"));
    EXPECT_TRUE(Shows("uiParent"));
    // Leaving for the map and pressing a level while the old board slides out.
    scene->OnClickExitGame();
    game.world.RunFor(0.55);
    engine::Node* seven = LevelButton(7);
    engine::Node* eight = LevelButton(8);
    Tap(*seven);
    Frame();
    Tap(*eight);  // where level 8 was before the map hid
    game.world.RunFor(1.0);
    EXPECT_EQ(GameData::Instance()->stage, 7);
    EXPECT_EQ(Boards(), 1);
}

TEST_F(DoorFlowTest, TheBackKeyInTheFrameAPopupOpensLeavesOnePopupAndTheScreenAsItWas) {
    // On the closed door: the back key twice and the door button in one frame.
    scene->OnBackKey();
    scene->OnBackKey();
    Tap(*DoorButton());
    game.world.RunFor(0.5);
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_EXIT"}));
    EXPECT_FALSE(Door::Instance->isDoorOpened) << "the exit popup covers the door";
    CloseTopPopup();
    // A clear that opens the gift popup, and the back key in that frame: the popup stays
    // (it ignores the back key) and the level is not left under it.
    game.prefs.SetInt(PrefKeys::LastStage, 99);
    OpenDoorOntoTheMap();
    Tap(*LevelButton(100));
    game.world.RunFor(0.5);
    ASSERT_EQ(GameData::Instance()->stage, 100);
    Board::OnGameFinished.Invoke();
    scene->OnBackKey();
    scene->OnBackKey();
    game.world.RunFor(0.5);
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_GIFT"}));
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::ClassicGame);
    EXPECT_TRUE(Shows("btnNextStage"));
    CloseTopPopup();
    // The review popup after a later clear: the back key of its frame waits, the next closes it only.
    scene->OnClickNextStage();
    game.world.RunFor(0.5);
    Board::OnGameFinished.Invoke();
    scene->OnBackKey();
    game.world.RunFor(0.05);
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_REVIEW"}));
    scene->OnBackKey();
    game.world.RunFor(1.0);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::ClassicGame);
    EXPECT_EQ(GameData::Instance()->stage, 101);
}

}  // namespace
}  // namespace gametest
