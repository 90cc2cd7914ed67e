// A board's pictures are rasterised when the board is built, at the sizes its intro
// draws them: the intro's frames rasterise nothing, and what they show is exactly what
// pictures rasterised on demand show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "OffscreenCanvas.h"
#include "board/Board.h"
#include "board/StageLoader.h"
#include "engine/World.h"
#include "platform/sdl/SceneRenderer.h"
#include "support/HeadlessWorld.h"

namespace {

using platform::sdl::CanvasViewport;
using platform::sdl::SceneRenderer;

// A board of `level` on a 720x1280 canvas drawn by the software renderer, each frame.
class DrawnBoard {
public:
    DrawnBoard(std::int32_t level, int scale, bool prepared) : canvas_(720 * scale, 1280 * scale) {
        renderer_ = std::make_unique<SceneRenderer>(canvas_.renderer(), game_.resources);
        renderer_->SetViewport(CanvasViewport::Fit(720 * scale, 1280 * scale));
        renderer_->software = true;
        renderer_->layerRotations = true;
        if (prepared) game_.world.pictures = renderer_.get();
        engine::Node* area = game_.world.CreateNode("gameParent");
        area->SetSizeDelta({720, 1180});
        const auto stage = StageLoader::GetStageData(game_.resources, level);
        if (stage) board_ = game_.StartBoard(*stage, false, area);
    }
    ~DrawnBoard() { game_.world.pictures = nullptr; }
    DrawnBoard(const DrawnBoard&) = delete;
    DrawnBoard& operator=(const DrawnBoard&) = delete;

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            game_.world.RunFrames(1);
            renderer_->Draw(game_.world);
        }
    }
    [[nodiscard]] std::size_t rasterisations() const { return renderer_->atlas().rasterisations(); }
    [[nodiscard]] const Board* board() const { return board_; }
    [[nodiscard]] std::vector<std::uint8_t> Pixels() const {
        SDL_RenderFlush(canvas_.renderer());
        const SDL_Surface* s = canvas_.surface();
        const auto* p = static_cast<const std::uint8_t*>(s->pixels);
        return {p, p + static_cast<std::ptrdiff_t>(s->pitch) * s->h};
    }

private:
    testsupport::HeadlessWorld game_;
    OffscreenCanvas canvas_;
    std::unique_ptr<SceneRenderer> renderer_;
    Board* board_ = nullptr;
};

}  // namespace

TEST(BoardPictures, TheIntroRasterisesNothingOnceTheBoardIsBuilt) {
    // 5x5, 11x11 and 15x15 levels at 1x and 2x.
    for (std::int32_t level : {3, 1500, 2300}) {
        for (int scale : {1, 2}) {
            DrawnBoard drawn(level, scale, true);
            ASSERT_NE(drawn.board(), nullptr) << level;
            const std::size_t built = drawn.rasterisations();
            EXPECT_GT(built, 5U) << level;
            drawn.Frames(100);  // the whole intro and a while at rest
            EXPECT_EQ(drawn.rasterisations(), built) << "level " << level << " at " << scale << "x";
        }
    }
}

TEST(BoardPictures, PreparedPicturesLookExactlyLikeOnesRasterisedOnDemand) {
    // One world at a time: the game's singletons live in the current world.
    const auto drawn = [](bool prepared) {
        DrawnBoard board(1500, 1, prepared);
        board.Frames(150);
        return board.Pixels();
    };
    const auto a = drawn(true);
    const auto b = drawn(false);
    ASSERT_EQ(a.size(), b.size());
    std::size_t differ = 0;
    std::size_t first = a.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            ++differ;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(differ, 0U) << "first at pixel " << first / 4 % 720 << ", " << first / 4 / 720;
}
