// A turned layer started from its kept base shows exactly what drawing all of it every
// frame shows: through a board's intro, a flat cell switched off during it, another
// level and a restart while it turns.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "OffscreenCanvas.h"
#include "board/Board.h"
#include "board/StageLoader.h"
#include "engine/World.h"
#include "platform/sdl/SceneRenderer.h"
#include "support/HeadlessWorld.h"

namespace {

using platform::sdl::CanvasViewport;
using platform::sdl::SceneRenderer;

// One software renderer on its own 720x1280 canvas; `ownBlend`: the layer's fading
// pictures and the turned layer are blended by the renderer, the layer straight into the
// canvas's pixels, as the program does; else SDL blends both.
struct Drawer {
    Drawer(platform::ResourceStore& resources, bool keep, bool ownBlend = true) : canvas(720, 1280) {
        renderer = std::make_unique<SceneRenderer>(canvas.renderer(), resources);
        renderer->SetViewport(CanvasViewport::Fit(720, 1280));
        renderer->software = true;
        renderer->layerRotations = true;
        renderer->keepLayerBase = keep;
        renderer->ownBlend = ownBlend;
        if (ownBlend) renderer->screenSurface = [surface = canvas.surface()] { return surface; };
    }
    OffscreenCanvas canvas;
    std::unique_ptr<SceneRenderer> renderer;
};

// The first differing pixel of two canvases as "x, y", or "" when they are the same.
std::string FirstDifference(const OffscreenCanvas& a, const OffscreenCanvas& b) {
    SDL_RenderFlush(a.renderer());
    SDL_RenderFlush(b.renderer());
    const SDL_Surface* p = a.surface();
    const SDL_Surface* q = b.surface();
    for (int y = 0; y < p->h; ++y) {
        const auto* rp = static_cast<const std::uint8_t*>(p->pixels) + y * p->pitch;
        const auto* rq = static_cast<const std::uint8_t*>(q->pixels) + y * q->pitch;
        if (std::memcmp(rp, rq, static_cast<std::size_t>(p->w) * 4U) == 0) continue;
        for (int x = 0; x < p->w; ++x) {
            if (std::memcmp(rp + x * 4, rq + x * 4, 4) != 0)
                return std::to_string(x) + ", " + std::to_string(y);
        }
    }
    return "";
}

// Plays a board's intro (level 1500, then 2300 from frame 40) and compares every frame
// of two drawers.
void CompareIntroFrames(Drawer& a, Drawer& b) {
    testsupport::HeadlessWorld game;
    engine::Node* area = game.world.CreateNode("gameParent");
    area->SetSizeDelta({720, 1180});
    const auto start = [&](std::int32_t level) {
        const auto stage = StageLoader::GetStageData(game.resources, level);
        return stage ? game.StartBoard(*stage, false, area) : nullptr;
    };
    Board* board = start(1500);
    ASSERT_NE(board, nullptr);
    int ownBlends = 0;
    for (int frame = 1; frame <= 80; ++frame) {
        if (frame == 40) {
            board->Destroy();
            board = start(2300);
            ASSERT_NE(board, nullptr);
        }
        game.world.RunFrames(1);
        a.renderer->Draw(game.world);
        b.renderer->Draw(game.world);
        ownBlends += a.renderer->lastFrame().ownBlends;
        EXPECT_EQ(b.renderer->lastFrame().ownBlends, 0);
        const std::string at = FirstDifference(a.canvas, b.canvas);
        ASSERT_EQ(at, "") << "frame " << frame << ": first differing pixel at " << at;
    }
    // The cells of both boards through most of their turns, and the turned copies.
    EXPECT_GT(ownBlends, 5000);
}

}  // namespace

TEST(LayerBase, TheRenderersOwnBlendDrawsTheIntroAsSdlDrawsIt) {
    testsupport::HeadlessWorld resources;
    Drawer own(resources.resources, true, true);
    Drawer sdl(resources.resources, true, false);
    CompareIntroFrames(own, sdl);
}

TEST(LayerBase, AKeptBaseDrawsExactlyWhatDrawingEveryFrameDraws) {
    testsupport::HeadlessWorld game;
    Drawer kept(game.resources, true);
    Drawer drawn(game.resources, false);
    engine::Node* area = game.world.CreateNode("gameParent");
    area->SetSizeDelta({720, 1180});
    const auto start = [&](std::int32_t level) {
        const auto stage = StageLoader::GetStageData(game.resources, level);
        return stage ? game.StartBoard(*stage, false, area) : nullptr;
    };
    Board* board = start(1500);
    ASSERT_NE(board, nullptr);
    int keptFrames = 0;
    for (int frame = 1; frame <= 90; ++frame) {
        if (frame == 12 && !board->flats.empty()) board->flats[board->flats.size() / 2]->SetActive(false);
        if (frame == 25 || frame == 55) {
            // Another level, then the same one again, while the board still turns.
            board->Destroy();
            board = start(2300);
            ASSERT_NE(board, nullptr);
        }
        game.world.RunFrames(1);
        kept.renderer->Draw(game.world);
        drawn.renderer->Draw(game.world);
        keptFrames += kept.renderer->lastFrame().keptLayerParts > 0 ? 1 : 0;
        EXPECT_EQ(drawn.renderer->lastFrame().keptLayerParts, 0);
        const std::string at = FirstDifference(kept.canvas, drawn.canvas);
        ASSERT_EQ(at, "") << "frame " << frame << ": first differing pixel at " << at;
    }
    // The base was in use for most turning frames (else this shows nothing).
    EXPECT_GT(keptFrames, 40);
}
