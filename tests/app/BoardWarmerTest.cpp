// The boards a press on the map may start have their pictures rasterised while the map
// (or the door) stands still: the map's current level first, then every board size. A
// start then rasterises nothing, neither in the frame of the press nor in its intro, at
// 1x and 2x, and nothing warmed goes stale (another size, a restart, a new output size,
// another language).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OffscreenCanvas.h"
#include "board/Board.h"
#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "game/BoardWarmer.h"
#include "game/Door.h"
#include "game/GameScene.h"
#include "game/StageScroll.h"
#include "game/popups/PopupWarmer.h"
#include "platform/sdl/SceneRenderer.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "services/SplashScene.h"
#include "shell/Localization.h"
#include "support/HeadlessWorld.h"

namespace {

using platform::sdl::CanvasViewport;
using platform::sdl::SceneRenderer;

// The game scene with `lastStage` cleared, on the closed door, drawn by the software
// renderer every frame at `scale` on a canvas of `canvasScale` (so the output size can grow).
class DrawnScene {
public:
    DrawnScene(std::int32_t lastStage, int scale, int canvasScale = 0)
        : canvas_(720 * std::max(scale, canvasScale), 1280 * std::max(scale, canvasScale)) {
        renderer_ = std::make_unique<SceneRenderer>(canvas_.renderer(), game_.resources);
        SetScale(scale);
        renderer_->software = true;
        renderer_->layerRotations = true;
        game_.world.pictures = renderer_.get();
        game_.prefs.SetInt(PrefKeys::LastStage, lastStage);
        game_.world.LoadScene(SplashScene::kGameSceneEntry);
        Frames(2);
    }
    ~DrawnScene() { game_.world.pictures = nullptr; }
    DrawnScene(const DrawnScene&) = delete;
    DrawnScene& operator=(const DrawnScene&) = delete;

    void SetScale(int scale) { renderer_->SetViewport(CanvasViewport::Fit(720 * scale, 1280 * scale)); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Frame() {
        game_.world.RunFrames(1);
        renderer_->Draw(game_.world);
    }
    // Opens the door onto the map and lets the map stand still for `frames` after its clip.
    void OpenMap(int frames) {
        Door::Instance->DoorOpen();
        Frames(40 + frames);  // "Door Open" lasts 0.6 s
    }
    // Frames until every board is warmed (at most `limit`); the frames it took.
    int WarmAll(int limit) {
        for (int i = 0; i < limit; ++i) {
            const std::size_t before = boards().prepared();
            Frames(30);
            if (boards().prepared() == before && !boards().WarmingFirst()) return i * 30;
        }
        return limit * 30;
    }
    // Starts `level` as its map button does and plays its intro; the pictures rasterised.
    // The popups' warmer is held meanwhile: it warms the level screen's popups once the
    // clip has ended, which is its business.
    std::size_t Start(std::int32_t level) {
        popups().SetEnabled(false);
        const std::size_t before = rasterisations();
        scene().OnStageClicked(level);
        Frames(100);  // the press frame's drawing, the intro and a while at rest
        const std::size_t made = rasterisations() - before;
        popups().SetEnabled(true);
        return made;
    }
    // Back to the map, which stands still a moment.
    void Leave() {
        scene().OnClickExitGame();
        Frames(60);
    }
    [[nodiscard]] std::size_t rasterisations() const { return renderer_->atlas().rasterisations(); }
    [[nodiscard]] std::size_t atlasBytes() const { return renderer_->atlas().bytes(); }
    [[nodiscard]] std::size_t atlasBudget() const { return renderer_->atlas().byteBudget(); }
    [[nodiscard]] GameScene& scene() const { return *GameScene::Instance; }
    [[nodiscard]] engine::World& world() { return game_.world; }
    [[nodiscard]] BoardWarmer& boards() const { return *scene().node()->GetComponent<BoardWarmer>(); }
    [[nodiscard]] PopupWarmer& popups() const { return *scene().node()->GetComponent<PopupWarmer>(); }

private:
    testsupport::HeadlessWorld game_;
    OffscreenCanvas canvas_;
    std::unique_ptr<SceneRenderer> renderer_;
};

}  // namespace

// The map's current level is ready when the door has stood half a second and the map
// another half: a new player's level 1 with its tutorial overlay, and levels of 7x7,
// 11x11 and 15x15 (24 pairs).
TEST(BoardWarmer, TheMapsCurrentLevelStartsWithoutRasterising) {
    for (const std::int32_t lastStage : {0, 499, 1499, 2299}) {
        for (int scale : {1, 2}) {
            DrawnScene drawn(lastStage, scale);
            drawn.Frames(30);
            drawn.OpenMap(30);
            ASSERT_FALSE(drawn.boards().WarmingFirst()) << "last stage " << lastStage;
            EXPECT_EQ(drawn.Start(lastStage + 1), 0U) << "level " << lastStage + 1 << " at " << scale << "x";
            EXPECT_EQ(GameData::Instance()->stage, lastStage + 1);
        }
    }
}

// Once the map has stood still long enough, a level of any size starts without
// rasterising, one after another, and so does a restart; the atlas holds it all. Every
// size at 1x (level 1 with its tutorial overlay), three at 2x; a restart of the first.
TEST(BoardWarmer, AnyLevelStartsWithoutRasterisingOnceTheMapHasStoodStill) {
    struct Case {
        int scale;
        std::vector<std::int32_t> levels;
    };
    const Case cases[] = {{1, {1, 3, 200, 500, 700, 1000, 1200, 1500, 1700, 1900, 2100, 2300}},
                          {2, {3, 1500, 2300}}};
    for (const Case& c : cases) {
        DrawnScene drawn(2300, c.scale);
        drawn.OpenMap(0);
        const std::size_t unwarmed = drawn.atlasBytes();
        const int frames = drawn.WarmAll(40);
        const std::size_t warmed = drawn.atlasBytes();
        EXPECT_LT(frames, 1200) << "every size warmed in " << frames << " frames at " << c.scale << "x";
        for (const std::int32_t level : c.levels) {
            EXPECT_EQ(drawn.Start(level), 0U) << "level " << level << " at " << c.scale << "x";
            if (level != c.levels.front()) {
                drawn.Leave();
                continue;
            }
            drawn.popups().SetEnabled(false);
            const std::size_t before = drawn.rasterisations();
            drawn.scene().OnClickRestart();
            drawn.Frames(100);
            EXPECT_EQ(drawn.rasterisations(), before)
                << "restart of level " << level << " at " << c.scale << "x";
            drawn.popups().SetEnabled(true);
            drawn.Leave();
        }
        EXPECT_LT(drawn.atlasBytes(), drawn.atlasBudget()) << c.scale << "x";
        std::printf(
            "[ info ] every board warmed at %dx in %d frames: the atlas held %.1f MB before, %.1f MB after\n",
            c.scale, frames, static_cast<double>(unwarmed) / (1024.0 * 1024.0),
            static_cast<double>(warmed) / (1024.0 * 1024.0));
    }
}

// A new output size drops every raster: the idle map prepares them again at the new size.
// Another language changes only texts: what was prepared stays right.
TEST(BoardWarmer, NothingWarmedGoesStaleAfterANewScaleOrLanguage) {
    DrawnScene drawn(1499, 1, 2);
    drawn.OpenMap(30);
    drawn.SetScale(2);
    drawn.Frames(60);
    EXPECT_EQ(drawn.Start(1500), 0U) << "after the change to 2x";
    drawn.Leave();
    ASSERT_TRUE(Localization::SetLanguage("de"));
    drawn.Frames(60);
    EXPECT_EQ(drawn.Start(1500), 0U) << "after the change of language";
}

// One picture a still frame between both warmers: the boards' warmer prepares at most one
// a frame, and none while the popups' warmer prepares a popup (after its first look).
TEST(BoardWarmer, OnePictureAStillFrameBetweenTheBoardsAndThePopups) {
    DrawnScene drawn(700, 1);
    Door::Instance->DoorOpen();
    bool sawPopupBusy = false;
    for (int i = 0; i < 600; ++i) {
        const std::size_t before = drawn.boards().prepared();
        const bool first = drawn.boards().WarmingFirst();
        drawn.Frame();
        const std::size_t made = drawn.boards().prepared() - before;
        EXPECT_LE(made, 1U) << "frame " << i;
        if (drawn.popups().Busy()) {
            sawPopupBusy = true;
            if (!first) {
                EXPECT_EQ(made, 0U) << "frame " << i;
            }
        }
    }
    EXPECT_TRUE(sawPopupBusy);
}

// The board's intro outlasts the screen's clip: no frame of it prepares a picture (the
// level screen's popups wait until the board rests), and neither does a collapse.
TEST(BoardWarmer, NothingIsPreparedWhileTheBoardMoves) {
    DrawnScene drawn(2300, 1);
    drawn.OpenMap(0);
    drawn.WarmAll(40);
    drawn.scene().OnStageClicked(1500);
    const std::size_t atStart = drawn.rasterisations();
    int movingFrames = 0;
    for (int i = 0; i < 200; ++i) {
        const Board* before = drawn.scene().board();
        const bool moving = before != nullptr && before->Moving();
        const std::size_t made = drawn.rasterisations();
        drawn.Frame();
        const Board* after = drawn.scene().board();
        if (!moving || after == nullptr || !after->Moving()) continue;
        ++movingFrames;
        EXPECT_EQ(drawn.rasterisations(), made) << "intro frame " << i;
    }
    EXPECT_GT(movingFrames, 60);  // 1.35 s
    EXPECT_GT(drawn.rasterisations(), atStart);  // the popups, once the board rests
}

// A held pointer is a drag under way (the map scrolled): nothing is warmed until it is let go.
TEST(BoardWarmer, NothingIsWarmedWhileAPointerIsHeld) {
    DrawnScene drawn(700, 1);
    drawn.world().input().PointerDown(0, {360.0F, 300.0F});
    drawn.Frames(60);
    EXPECT_EQ(drawn.boards().prepared(), 0U);
    drawn.world().input().PointerUp(0, {360.0F, 300.0F});
    drawn.Frames(30);
    EXPECT_GT(drawn.boards().prepared(), 0U);
}

// A fling coasting on moves the map with no pointer held: nothing is warmed while it moves.
TEST(BoardWarmer, NothingIsWarmedWhileTheMapMoves) {
    DrawnScene drawn(700, 1);
    Door::Instance->DoorOpen();
    drawn.Frames(36);  // "Door Open"
    engine::RecyclingView& grid = *StageScroll::Shown(drawn.world())->grid;
    grid.ScrollToItem(0);
    for (int i = 0; i < 60; ++i) {
        grid.Scroll(40.0F);
        drawn.Frame();
    }
    EXPECT_EQ(drawn.boards().prepared(), 0U);
    drawn.Frames(30);
    EXPECT_GT(drawn.boards().prepared(), 0U);
}

// Headless there is nothing to prepare and nothing is made for it.
TEST(BoardWarmer, HeadlessItMakesNothing) {
    testsupport::HeadlessWorld game;
    game.world.LoadScene(SplashScene::kGameSceneEntry);
    Door::Instance->DoorOpen();
    game.world.RunFor(2.0);
    ASSERT_NE(GameScene::Instance, nullptr);
    EXPECT_EQ(GameScene::Instance->node()->GetComponent<BoardWarmer>()->prepared(), 0U);
    const engine::Node* area = GameScene::Instance->Element("gameParent");
    ASSERT_NE(area, nullptr);
    for (const engine::Node* child : area->children()) EXPECT_NE(child->name(), "boardWarming");
}
