// Screen transitions and the back key of the game screen.
#include <array>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "game/Door.h"
#include "tournament/TournamentClock.h"
#include "GameSceneFixture.h"

namespace gametest {
namespace {

struct Panels {
    bool door;
    bool map;
    bool game;
    bool lobby;
};

struct Transition {
    const char* clip;
    Panels during;  // what shows while it plays: the panel that moves off stays until the end
    Panels after;   // what shows once it has played out
};

constexpr std::array<Transition, 9> kTransitions = {{
    {"Door Open", {true, true, false, false}, {false, true, false, false}},
    {"Door Close", {true, false, false, false}, {true, false, false, false}},
    {"Stage To LevelPlay", {false, false, true, false}, {false, false, true, false}},
    {"Level Play To Stage", {false, true, false, false}, {false, true, false, false}},
    {"Stage To Tournament Lobby", {false, true, false, true}, {false, false, false, true}},
    {"Tournament Lobby To Stage", {false, true, false, true}, {false, true, false, false}},
    {"Tournament Lobby To Tournament Play", {false, false, true, false}, {false, false, true, false}},
    {"Tournament Play To Tournament Lobby", {false, false, false, true}, {false, false, false, true}},
    {"Canvas To DoorClose", {true, false, false, false}, {true, false, false, false}},
}};

class TransitionTest : public GameSceneTest {
protected:
    void PlayClip(const char* clip) { scene->Element("animCanvas")->GetComponent<engine::Animator>()->Play(clip); }
    [[nodiscard]] Panels Now() const {
        return {Shows("panelDoor"), Shows("uiDailyMap"), Shows("uiParent"), Shows("leaderBoard")};
    }
};

TEST_F(TransitionTest, EveryTransitionCutShortByAnotherLeavesTheLaterOnesPanels) {
    for (const Transition& first : kTransitions) {
        for (const Transition& second : kTransitions) {
            PlayClip(first.clip);
            game.world.RunFor(0.1);
            PlayClip(second.clip);
            // Right away and once played out, the panels are those of the second clip.
            for (double wait : {0.0, 1.0}) {
                game.world.RunFor(wait + 0.02);
                const Panels now = Now();
                const Panels& expected = wait > 0.0 ? second.after : second.during;
                const std::string where = std::string(first.clip) + " then " + second.clip;
                EXPECT_EQ(now.map, expected.map) << where;
                EXPECT_EQ(now.lobby, expected.lobby) << where;
                EXPECT_EQ(now.game, expected.game) << where;
                EXPECT_EQ(now.door, expected.door) << where;
            }
        }
    }
}

TEST_F(TransitionTest, TheLobbySlidesOverTheMapAndKeysActOnTheScreenItGoesTo) {
    Door::Instance->btnDoorOpen->onClick.Invoke();
    game.world.RunFor(1.0);
    engine::Node* lobby = scene->Element("leaderBoard")->Find("uiTournament");
    ASSERT_NE(lobby, nullptr);
    // Entering: the map stays under the lobby coming in from the right; back leaves the lobby.
    PlayClip("Stage To Tournament Lobby");
    game.world.RunFor(0.15);
    EXPECT_TRUE(Shows("uiDailyMap"));
    EXPECT_TRUE(Shows("leaderBoard"));
    EXPECT_GT(lobby->anchoredPosition().x, 0.0F);
    EXPECT_LT(lobby->anchoredPosition().x, 720.0F);
    while (!Popups().empty()) CloseTopPopup();  // the lobby's first-visit tip
    scene->OnBackKey();
    game.world.RunFor(1.0);
    EXPECT_TRUE(Door::Instance->isDoorOpened);
    EXPECT_TRUE(Shows("uiDailyMap"));
    EXPECT_FALSE(Shows("leaderBoard"));
    EXPECT_FALSE(Shows("panelDoor"));
    // Leaving: the lobby slides off over the map; the tournament's end no longer sends it to the door.
    PlayClip("Stage To Tournament Lobby");
    game.world.RunFor(1.0);
    EXPECT_EQ(lobby->anchoredPosition().x, 0.0F);
    while (!Popups().empty()) CloseTopPopup();
    scene->OnClickTournamentExitToLevelMap();
    game.world.RunFor(0.15);
    EXPECT_TRUE(Shows("leaderBoard"));
    EXPECT_GT(lobby->anchoredPosition().x, 0.0F);
    TournamentClock::OnTournamentEnded.Invoke();
    game.world.RunFor(1.0);
    EXPECT_TRUE(Door::Instance->isDoorOpened);
    EXPECT_TRUE(Shows("uiDailyMap"));
    EXPECT_FALSE(Shows("leaderBoard"));
    EXPECT_FALSE(Shows("panelDoor"));
}

TEST_F(TransitionTest, LeavingARoundSlidesTheLobbyInOverTheBoard) {
    engine::Node* board = scene->Element("gameParent");
    engine::Node* panel = scene->Element("leaderBoard");
    engine::Node* lobby = panel->Find("uiTournament");
    ASSERT_NE(lobby, nullptr);
    PlayClip("Tournament Lobby To Tournament Play");
    game.world.RunFor(1.0);
    PlayClip("Tournament Play To Tournament Lobby");
    game.world.RunFor(0.15);
    // Whole (not faded) and on its way in from the right, over the board still under it.
    EXPECT_TRUE(Shows("leaderBoard"));
    EXPECT_TRUE(board->activeInHierarchy());
    EXPECT_EQ(panel->GetComponent<engine::CanvasGroup>()->alpha, 1.0F);
    EXPECT_GT(lobby->anchoredPosition().x, 0.0F);
    EXPECT_LT(lobby->anchoredPosition().x, 720.0F);
    game.world.RunFor(1.0);
    EXPECT_EQ(lobby->anchoredPosition().x, 0.0F);
    EXPECT_FALSE(board->activeInHierarchy());
}

TEST_F(TransitionTest, TheBackKeyOnEveryScreen) {
    // Door, closed, no popup: the exit popup; back again closes it.
    scene->OnBackKey();
    scene->OnBackKey();  // the same frame: the popup is still starting
    game.world.RunFor(0.05);
    EXPECT_EQ(Popups(), std::vector<std::string>({"POPUP_EXIT"}));
    scene->OnBackKey();
    game.world.RunFor(1.0);
    EXPECT_TRUE(Popups().empty());
    // In a level: back leaves it for the map.
    Door::Instance->btnDoorOpen->onClick.Invoke();
    Play(5);
    scene->OnBackKey();
    game.world.RunFor(0.5);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    EXPECT_TRUE(Shows("uiDailyMap"));
    // On the map: back closes the door.
    scene->OnBackKey();
    game.world.RunFor(0.5);
    EXPECT_FALSE(Door::Instance->isDoorOpened);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::Door);
    EXPECT_TRUE(Shows("panelDoor"));
    EXPECT_FALSE(Shows("uiDailyMap"));
    // In the lobby: back leaves it for the map.
    PlayClip("Stage To Tournament Lobby");
    game.world.RunFor(0.5);
    while (!Popups().empty()) CloseTopPopup();  // the lobby's first-visit tip
    scene->OnBackKey();
    game.world.RunFor(0.5);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    EXPECT_FALSE(Shows("leaderBoard"));
    EXPECT_TRUE(Shows("uiDailyMap"));
    // A popup over a level takes the back key first; the level stays.
    Play(6);
    scene->OnClickSettings();
    game.world.RunFor(0.05);
    scene->OnBackKey();
    game.world.RunFor(1.0);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::ClassicGame);
}

}  // namespace
}  // namespace gametest
