// The board as the player sees it: every cell inside the board's frame on every board
// size, the intro and finish turns inside the game area, and stars that fell away
// staying gone through the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/Board.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "player/GameData.h"
#include "support/HeadlessWorld.h"
#include "support/TestStages.h"

namespace {

using testsupport::HeadlessWorld;
using testsupport::MakeStage;

struct Box {
    float minX, minY, maxX, maxY;
};

// The rectangle of `node`'s own rect, seen in the coordinates of `space`.
Box RectIn(const engine::Node& node, const engine::Node& space) {
    const engine::Rect r = node.rect();
    Box box{1e9F, 1e9F, -1e9F, -1e9F};
    for (const engine::Vec2 corner : {r.min(), r.max(), engine::Vec2{r.x + r.width, r.y}, engine::Vec2{r.x, r.y + r.height}}) {
        const engine::Vec2 p = space.InverseTransformPoint(node.TransformPoint(corner));
        box.minX = std::min(box.minX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x);
        box.maxY = std::max(box.maxY, p.y);
    }
    return box;
}

bool Inside(const Box& inner, const Box& outer, float slack = 0.01F) {
    return inner.minX >= outer.minX - slack && inner.minY >= outer.minY - slack &&
           inner.maxX <= outer.maxX + slack && inner.maxY <= outer.maxY + slack;
}

std::string Describe(const Box& b) {
    return "[" + std::to_string(b.minX) + ", " + std::to_string(b.minY) + " .. " + std::to_string(b.maxX) + ", " +
           std::to_string(b.maxY) + "]";
}

// Every image a cell can ever draw (the star look, its glow and the collapse effect
// included, whether on now or not).
void EveryImage(const engine::Node& node, std::vector<const engine::Node*>& out) {
    if (node.GetComponent<engine::Image>() != nullptr) out.push_back(&node);
    for (const engine::Node* child : node.children()) EveryImage(*child, out);
}

// The images drawn this frame under `node`: active, enabled and not fully transparent.
void DrawnImages(const engine::Node& node, float alpha, std::vector<const engine::Node*>& out) {
    if (!node.activeSelf() || node.destroyPending()) return;
    if (const auto* group = node.GetComponent<engine::CanvasGroup>(); group != nullptr && group->enabled()) {
        alpha *= group->alpha;
    }
    if (alpha <= 0.0F) return;
    if (const auto* image = node.GetComponent<engine::Image>();
        image != nullptr && image->enabled() && image->color.a * alpha > 0.0F) {
        out.push_back(&node);
    }
    for (const engine::Node* child : node.children()) DrawnImages(*child, alpha, out);
}

TEST(BoardOnScreen, EveryCellOfEveryBoardSizeLiesInsideTheFrame) {
    for (std::int32_t n = 5; n <= 15; ++n) {
        SCOPED_TRACE("board size " + std::to_string(n));
        HeadlessWorld game;
        Board* board = game.StartBoard(MakeStage(n, {{0, n}, {n - 1, 2 * n - 1}}), /*ready=*/false);
        ASSERT_NE(board, nullptr);
        const engine::Node& frame = *board->node();
        ASSERT_NE(frame.GetComponent<engine::Image>(), nullptr) << "the board draws its frame";
        const Box frameBox = RectIn(frame, frame);
        ASSERT_EQ(board->cells.size(), static_cast<std::size_t>(n * n));
        for (const Cell* cell : board->cells) {
            std::vector<const engine::Node*> images;
            EveryImage(*cell->node(), images);
            ASSERT_GE(images.size(), 4U);
            for (const engine::Node* image : images) {
                const Box box = RectIn(*image, frame);
                EXPECT_TRUE(Inside(box, frameBox)) << "cell " << cell->index << " image " << image->name() << " at "
                                                   << Describe(box) << " outside the frame " << Describe(frameBox);
            }
        }
        for (const engine::Node* flat : board->flats) {
            const Box box = RectIn(*flat, frame);
            EXPECT_TRUE(Inside(box, frameBox)) << flat->name() << " at " << Describe(box);
        }
    }
}

// A game area the size of the game screen's below a banner (720 x 1180), with the board
// at its centre as the game screen puts it.
class TurningBoard : public ::testing::Test {
protected:
    void Start(const Stage& stage) {
        area = game.world.CreateNode("gameParent");
        area->SetSizeDelta({720.0F, 1180.0F});
        board = game.StartBoard(stage, /*ready=*/false, area);
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->node()->parent(), area);
    }
    Cell* C(std::int32_t k) const { return board->cells[static_cast<std::size_t>(k)]; }
    void Link(std::initializer_list<std::int32_t> path) {
        auto it = path.begin();
        board->OnTouchStart(C(*it), {});
        for (++it; it != path.end(); ++it) board->OnSwipe(C(*it), {});
        board->OnSwipeEnd();
        board->OnTouchEnd();
    }
    // Everything the board draws this frame lies inside the area; counts frames turned.
    void ExpectInsideArea(const std::string& when) {
        std::vector<const engine::Node*> images;
        DrawnImages(*board->node(), 1.0F, images);
        const Box areaBox = RectIn(*area, *area);
        for (const engine::Node* image : images) {
            const Box box = RectIn(*image, *area);
            EXPECT_TRUE(Inside(box, areaBox)) << when << ": " << image->Path() << " at " << Describe(box);
        }
        const float turn = std::abs(std::remainder(board->node()->localRotationZ(), 360.0F));
        if (turn > 5.0F && turn < 175.0F) ++turnedFrames;
    }

    HeadlessWorld game;
    engine::Node* area = nullptr;
    Board* board = nullptr;
    int turnedFrames = 0;
};

TEST_F(TurningBoard, TheIntroTurnStaysInsideTheGameAreaAndEndsAtFullSize) {
    for (std::int32_t n : {5, 15}) {
        SCOPED_TRACE("board size " + std::to_string(n));
        turnedFrames = 0;
        Start(MakeStage(n, {{0, n}, {n - 1, 2 * n - 1}}));
        for (int frame = 0; frame < 100; ++frame) {
            game.world.RunFrames(1);
            ExpectInsideArea("intro frame " + std::to_string(frame));
        }
        EXPECT_GT(turnedFrames, 5) << "the check saw the board turn";
        EXPECT_FLOAT_EQ(board->node()->localRotationZ(), 0.0F);
        EXPECT_EQ(board->node()->localScale(), (engine::Vec3{1.0F, 1.0F, 1.0F}));
        board->Destroy();
        game.world.RunFrames(1);
    }
}

TEST_F(TurningBoard, TheFinishTurnStaysInsideAndStarsThatFellAwayStayGone) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}, {14, 19}}));
    game.world.RunFor(1.6);
    const engine::NodeHandle handle = board->node()->handle();
    Link({4, 9});
    Link({14, 19});
    // The first two links slide, fade out and fall away below the area.
    game.world.RunFor(2.0);
    for (std::int32_t k : {4, 9, 14, 19}) {
        ASSERT_EQ(C(k)->canvasGroup->alpha, 0.0F) << k;
        ASSERT_TRUE(C(k)->HasBody()) << k;
    }
    ASSERT_LT(C(4)->node()->WorldPosition().y, area->TransformPoint({0.0F, -590.0F}).y) << "fell out of the area";

    Link({0, 5, 10});
    ASSERT_TRUE(board->isFinishAnimPlaying);
    const std::vector<Cell*> fallen{C(4), C(9), C(14), C(19)};
    bool switchedOff = false;
    for (int frame = 0; frame < 200 && handle.Alive(); ++frame) {
        game.world.RunFrames(1);
        if (!handle.Alive()) break;
        ExpectInsideArea("finish frame " + std::to_string(frame));
        for (const Cell* star : fallen) {
            const bool shown = star->node()->activeSelf() && star->canvasGroup->alpha > 0.0F;
            EXPECT_FALSE(shown) << "star " << star->index << " came back in finish frame " << frame;
            switchedOff = switchedOff || !star->node()->activeSelf();
        }
        // Once off, it stays off.
        if (switchedOff) {
            for (const Cell* star : fallen) EXPECT_FALSE(star->node()->activeSelf()) << star->index;
        }
    }
    EXPECT_TRUE(switchedOff);
    EXPECT_GT(turnedFrames, 5) << "the check saw the board turn";
    EXPECT_FALSE(handle.Alive()) << "the finish destroys the board";
}

TEST_F(TurningBoard, ALevelClearedDuringTheIntroTurnsOnceFromWhereTheBoardStands) {
    Start(MakeStage(5, {{0, 5}}));
    game.world.RunFor(0.05);
    Link({0, 5});
    ASSERT_TRUE(board->isFinishAnimPlaying);
    const engine::NodeHandle handle = board->node()->handle();
    float previous = board->node()->localRotationZ();
    bool finishTurning = false;
    for (int frame = 0; frame < 200 && handle.Alive(); ++frame) {
        game.world.RunFrames(1);
        if (!handle.Alive()) break;
        const float now = board->node()->localRotationZ();
        // The intro turns up towards 0; once the finish turn has begun it alone turns
        // the board on, downwards, without a jump back.
        if (now < previous - 0.01F) finishTurning = true;
        if (finishTurning) {
            EXPECT_LE(now, previous + 1e-3F) << "frame " << frame;
        }
        ExpectInsideArea("frame " + std::to_string(frame));
        previous = now;
    }
    EXPECT_TRUE(finishTurning);
    EXPECT_FALSE(handle.Alive());
}

}  // namespace
