// Where the game screen puts what the player must see and press: the tournament lobby
// above the house-ad banner (and its play button pressable with the banner shown), the
// tutorial bubble of levels 1 and 2 clear of every cell, upright while the board turns, and
// the fail panel and the clear's next-level button and time clear of the board on every
// board size, through the whole finish animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Cell.h"
#include "engine/Node.h"
#include "game/Door.h"
#include "game/GameLaunch.h"
#include "game/GameScene.h"
#include "platform/http/ScriptedHttpClient.h"
#include "platform/local/HouseAds.h"
#include "player/GameData.h"
#include "services/HouseAdsView.h"
#include "services/PlatformServices.h"
#include "services/SplashScene.h"
#include "support/HeadlessWorld.h"
#include "support/TestPopup.h"
#include "tournament/QeWWW.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentRequests.h"

namespace {

constexpr const char* kBase = "http://score.test";

// The node's rectangle on the canvas: the box around its four transformed corners.
engine::Rect CanvasRect(const engine::Node& node) {
    const engine::Rect r = node.rect();
    const engine::Vec2 corners[4] = {r.min(), {r.x + r.width, r.y}, {r.x, r.y + r.height}, r.max()};
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const engine::Vec2 c : corners) {
        const engine::Vec2 p = node.TransformPoint(c);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool Intersect(engine::Rect a, engine::Rect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Describe(engine::Rect r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
           std::to_string(r.height) + "]";
}

engine::Node* FindBelow(engine::Node& root, std::string_view name) {
    if (root.name() == name) return &root;
    for (engine::Node* child : root.children()) {
        if (engine::Node* found = FindBelow(*child, name)) return found;
    }
    return nullptr;
}

engine::Node* FindAnywhere(engine::World& world, std::string_view name) {
    for (engine::Node* root : world.roots()) {
        if (engine::Node* found = FindBelow(*root, name)) return found;
    }
    return nullptr;
}

// The board's frame and every cell on it, on the canvas: cells still in play and stars
// still in sight (the cells of a linked line fall away across the screen, as they should).
std::vector<engine::Rect> BoardRects(const Board& board) {
    std::vector<engine::Rect> rects{CanvasRect(*board.node())};
    for (const Cell* cell : board.cells) {
        if (cell == nullptr || !cell->node()->activeInHierarchy()) continue;
        if (cell->isLive || (cell->IsStar() && !cell->HasLeftView())) rects.push_back(CanvasRect(*cell->node()));
    }
    return rects;
}

void ExpectClearOfTheBoard(GameScene& scene, const Board& board, std::initializer_list<const char*> names,
                           const std::string& when) {
    const std::vector<engine::Rect> rects = BoardRects(board);
    for (const char* name : names) {
        engine::Node* n = scene.Element(name);
        ASSERT_NE(n, nullptr) << name;
        ASSERT_TRUE(n->activeInHierarchy()) << name << " " << when;
        const engine::Rect r = CanvasRect(*n);
        for (const engine::Rect& b : rects) {
            ASSERT_FALSE(Intersect(r, b)) << name << " " << Describe(r) << " covers " << Describe(b) << " " << when;
        }
    }
}

// The top bar's side buttons shown: as far from the bar's middle on the right as on the
// left (their centres), none over another, around the title in the middle.
void ExpectTopBarBalanced(engine::World& world, const char* title, const std::string& when) {
    std::vector<engine::Rect> shown;
    for (const char* name : {"btnExit", "btnGameCenter", "btnShare", "btnShop"}) {
        engine::Node* button = FindAnywhere(world, name);
        ASSERT_NE(button, nullptr) << name;
        if (button->activeInHierarchy()) shown.push_back(CanvasRect(*button));
    }
    ASSERT_GE(shown.size(), 2U) << when;
    float left = INFINITY;
    float right = -INFINITY;
    for (const engine::Rect& r : shown) {
        left = std::min(left, r.center().x);
        right = std::max(right, r.center().x);
    }
    engine::Node* bar = FindAnywhere(world, "uiParent");
    const float middle = CanvasRect(*bar).center().x;
    EXPECT_NEAR(middle - left, right - middle, 0.5F) << "outermost buttons " << left << " and " << right << " " << when;
    EXPECT_NEAR(CanvasRect(*FindAnywhere(world, title)).center().x, middle, 0.5F) << title << " " << when;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(Intersect(shown[i], shown[j])) << Describe(shown[i]) << " over " << Describe(shown[j]) << " " << when;
    }
}

// The game scene with the desktop's house ads installed and drawn (the banner shown).
class ScreenLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::TestPopup::Register();
        GameLaunch::Current() = GameLaunch{};
        QeWWW::UseHttpClient(&http);
        TournamentClient::Settings settings;
        settings.serverUrl = kBase;
        settings.device.deviceId = "AB-CD";
        TournamentClient::Configure(settings);
        game.prefs.SetInt("tournament_tip_7", 1);  // no first-visit tip over the lobby
        PlatformServices services;
        services.ads = &ads;
        PlatformServices::Install(services);
        ASSERT_NE(HouseAdsView::Create(ads, {}), nullptr);
        http.Script(tournament::EndpointUrl(kBase, tournament::endpoint::kJoinTournament), 200,
                    R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":7,"roundDatas":[11,12,13,14,15],)"
                    R"("tournamentTimeLeft":86400,"rewardId":0,"rewardRank":0},)"
                    R"("user_data":{"userId":42,"rank":3,"score":6543,"name":"Ann","avatar":1},"refresh_time":600})");
        ASSERT_NE(game.world.LoadScene(SplashScene::kGameSceneEntry), nullptr);
        game.world.RunFor(1.0);  // the ad service starts and its banner loads
        scene = GameScene::Instance;
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(Door::Instance, nullptr);
    }
    void TearDown() override {
        GameLaunch::Current() = GameLaunch{};
        QeWWW::UseHttpClient(nullptr);
        PlatformServices::Install(PlatformServices{});
    }
    void Tap(const engine::Node& node) {
        const engine::Vec2 at = node.TransformPoint(node.rect().center());
        game.world.input().PointerDown(0, at);
        game.world.input().PointerUp(0, at);
        game.world.RunFor(0.05);
    }
    [[nodiscard]] engine::Node* Banner() {
        engine::Node* banner = FindAnywhere(game.world, "panelBanner");
        return banner != nullptr && banner->activeInHierarchy() ? banner : nullptr;
    }

    testsupport::HeadlessWorld game;
    platform::ScriptedHttpClient http{game.world.mainThread()};
    platform::HouseAds ads{platform::HouseAds::Options{}};
    GameScene* scene = nullptr;
};

TEST_F(ScreenLayoutTest, TheLobbyLiesAboveTheBannerAndItsPlayButtonTakesTheTap) {
    Door::Instance->DoorOpen();
    game.world.RunFor(0.5);
    scene->OnClickTournamentJoin();
    game.world.RunFor(0.5);
    engine::Node* lobby = scene->Element("leaderBoard");
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(lobby->activeInHierarchy());
    engine::Node* banner = Banner();
    ASSERT_NE(banner, nullptr) << "the house banner is shown";
    const engine::Rect bannerRect = CanvasRect(*banner);
    ASSERT_GT(bannerRect.height, 0.0F);
    for (const char* name : {"btnTournamentPlay", "btnTournamentClose", "panelList", "txtChallenge"}) {
        engine::Node* n = FindBelow(*lobby, name);
        ASSERT_NE(n, nullptr) << name;
        const engine::Rect r = CanvasRect(*n);
        EXPECT_FALSE(Intersect(r, bannerRect)) << name << " " << Describe(r) << " meets the banner " << Describe(bannerRect);
        EXPECT_GE(r.y, bannerRect.y + bannerRect.height) << name << " lies above the banner";
    }
    Tap(*FindBelow(*lobby, "btnTournamentPlay"));
    EXPECT_TRUE(scene->Element("tournamentCountDown")->activeInHierarchy()) << "the tap reached the play button";
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::TournamentGame);
    // The first round: its clock, round and link labels above the board, not over it.
    game.world.RunFor(3.0);
    ASSERT_NE(scene->board(), nullptr);
    ExpectClearOfTheBoard(*scene, *scene->board(), {"txtTournamentPlayTime", "txtTournamentRound", "txtLink"},
                          "in the first round");
    // Without the hint-popup button the bar is laid out for the three left.
    EXPECT_FALSE(scene->Element("btnShop")->activeInHierarchy());
    ExpectTopBarBalanced(game.world, "txtTournamentRound", "in the first round");
    // Back to a classic level: all four, as the template has them.
    scene->OnClickExitGame();
    game.world.RunFor(1.0);
    scene->OnClickTournamentExitToLevelMap();
    game.world.RunFor(1.0);
    scene->OnStageClicked(21);
    game.world.RunFor(2.0);
    ASSERT_TRUE(scene->Element("btnShop")->activeInHierarchy());
    ExpectTopBarBalanced(game.world, "txtStage", "on a classic level after the round");
}

TEST_F(ScreenLayoutTest, TheTutorialBubbleHidesNoCellAndStaysUprightWhileTheBoardTurns) {
    for (const int level : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        if (!Door::Instance->isDoorOpened) Door::Instance->DoorOpen();
        scene->OnStageClicked(level);
        engine::Node* layer = scene->tutorialLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(scene->board(), nullptr);
        engine::Node* boardNode = scene->board()->node();
        EXPECT_FALSE(layer->IsChildOf(boardNode)) << "the overlay does not turn with the board";
        // Through the intro turn: the board turns, the overlay does not.
        float turned = 0.0F;
        for (int frame = 0; frame < 150; ++frame) {
            game.world.Tick(1.0 / 60.0);
            turned = std::max(turned, std::fabs(boardNode->WorldRotationZ()));
            ASSERT_TRUE(scene->tutorialLayer() != nullptr);
            EXPECT_NEAR(layer->WorldRotationZ(), 0.0F, 1e-3F) << "frame " << frame;
        }
        EXPECT_GT(turned, 1.0F) << "the intro turned the board";
        engine::Node* bubble = FindBelow(*layer, "panelBubble");
        ASSERT_NE(bubble, nullptr);
        const engine::Rect bubbleRect = CanvasRect(*bubble);
        int checked = 0;
        for (const Cell* cell : scene->board()->cells) {
            if (cell == nullptr || !cell->node()->activeInHierarchy()) continue;
            ++checked;
            const engine::Rect r = CanvasRect(*cell->node());
            EXPECT_FALSE(Intersect(r, bubbleRect)) << "cell " << Describe(r) << " under the bubble " << Describe(bubbleRect);
        }
        EXPECT_GE(checked, 23) << "the 5x5 board's cells, its two holes aside";
        // Clear of the board's frame too, in the row below it.
        const engine::Rect frame = CanvasRect(*boardNode);
        EXPECT_FALSE(Intersect(frame, bubbleRect)) << "the frame " << Describe(frame) << " under the bubble " << Describe(bubbleRect);
        EXPECT_LT(bubbleRect.y + bubbleRect.height, frame.y) << "the bubble lies below the frame";
        // Nor does it sit under a button shown (the top bar's, the row's below the board).
        for (const char* name : {"btnGameCenter", "btnShare", "btnRestart", "btnHint"}) {
            engine::Node* button = FindAnywhere(game.world, name);
            ASSERT_NE(button, nullptr) << name;
            if (!button->activeInHierarchy()) continue;
            EXPECT_FALSE(Intersect(CanvasRect(*button), bubbleRect)) << name << " " << Describe(CanvasRect(*button)) << " bubble " << Describe(bubbleRect);
        }
        // A failed tutorial level: the fail panel and the restart button take the row.
        scene->OnGameFailed();
        EXPECT_FALSE(bubble->activeInHierarchy());
        for (const char* name : {"panelFail", "btnRestart"}) EXPECT_TRUE(scene->Element(name)->activeInHierarchy()) << name;
        scene->OnClickExitGame();
        game.world.RunFor(0.5);
        EXPECT_EQ(scene->tutorialLayer(), nullptr);
    }
}

// One level of each board size the level set has.
constexpr std::int32_t kLevelsBySize[] = {21, 351, 1351, 2151};  // 5x5, 7x7, 11x11, 15x15

TEST_F(ScreenLayoutTest, TheFailPanelAndTheClearLeaveTheWholeBoardInSightOnEveryBoardSize) {
    ASSERT_NE(Banner(), nullptr) << "the house banner is shown: the tightest layout";
    GameData::Instance()->SetHintCount(50);
    Door::Instance->DoorOpen();
    game.world.RunFor(1.0);
    for (const std::int32_t level : kLevelsBySize) {
        SCOPED_TRACE("level " + std::to_string(level));
        scene->OnStageClicked(level);
        game.world.RunFor(2.5);  // past the intro
        Board* board = scene->board();
        ASSERT_NE(board, nullptr);
        scene->OnGameFailed();
        ExpectClearOfTheBoard(*scene, *board, {"panelFail", "btnRestart", "btnHint"}, "failed");
        for (const char* name : {"btnRestart", "btnHint", "btnGameCenter", "btnShare"}) {
            engine::Node* button = scene->Element(name) != nullptr ? scene->Element(name) : FindAnywhere(game.world, name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_FALSE(Intersect(CanvasRect(*button), CanvasRect(*scene->Element("panelFail")))) << name;
        }
        // Cleared line by line with hints; the finish turns the board away, the next-level
        // button and the clear time show at once and never meet it.
        while (!GameData::Instance()->IsGameFinished) {
            ASSERT_TRUE(board->UseHint());
            game.world.RunFor(0.4);
        }
        ASSERT_TRUE(board->isFinishAnimPlaying);
        int frames = 0;
        for (; scene->board() == board && frames < 240; ++frames) {
            ExpectClearOfTheBoard(*scene, *board, {"btnNextStage", "txtClearTime"},
                                  "in frame " + std::to_string(frames) + " of the finish");
            if (HasFatalFailure()) return;
            game.world.Tick(1.0 / 60.0);
        }
        EXPECT_GT(frames, 60) << "the finish animation was watched";
        scene->OnClickExitGame();
        game.world.RunFor(1.0);
    }
}

}  // namespace
