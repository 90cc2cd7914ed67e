// Board construction, layout, the delayed build step, refusal of bad stages, Destroy and
// RebuildForHint, on the headless world with the shipped templates.
#include <gtest/gtest.h>

#include "board/Board.h"
#include "board/SpritePool.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "player/GameData.h"
#include "support/HeadlessWorld.h"
#include "support/TestStages.h"

namespace {

using testsupport::HeadlessWorld;
using testsupport::MakeStage;

// Expected layout for a board of n x n cells. The numbers scale with 5 / n: from n = 5 to n = 10
// the column gap halves from 120 to 60 and the scale from 1 to 0.5.
struct LayoutCase {
    std::int32_t n;
    float columnGap;
    float scale;
    // Columns are centred on x = 0. For n = 5, column 0 is two gaps to the left, -2 * 120 = -240;
    // for n = 10 it is four and a half, -4.5 * 60 = -270. Cell 1 sits half a row higher than cell
    // 0: 315 - 245 = 70.
    engine::Vec2 cell0;
    engine::Vec2 cell1;
};

TEST(BoardLayout, CellsAndFlatsGetTheGridPositionsAndScale) {
    const LayoutCase cases[] = {
        {5, 120.0F, 1.0F, {-240.0F, 245.0F}, {-120.0F, 315.0F}},
        {10, 60.0F, 0.5F, {-270.0F, 297.5F}, {-210.0F, 332.5F}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.n);
        HeadlessWorld game;
        // With ready off, the board comes back before its delayed step and before the intro has
        // moved anything, so the resting positions can be read.
        Board* board = game.StartBoard(MakeStage(c.n, {{0, c.n}}), /*ready=*/false);
        ASSERT_NE(board, nullptr);
        const auto count = static_cast<std::size_t>(c.n * c.n);
        ASSERT_EQ(board->cells.size(), count);
        ASSERT_EQ(board->flats.size(), count);
        EXPECT_EQ(board->boardSize, c.n);
        for (std::size_t k = 0; k < count; ++k) {
            Cell* cell = board->cells[k];
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->index, static_cast<std::int32_t>(k));
            // isOdd counts columns from one: column 0 is the first and therefore odd, so an even k
            // % n gives true.
            EXPECT_EQ(cell->isOdd, (k % static_cast<std::size_t>(c.n)) % 2 == 0);
            EXPECT_EQ(cell->node()->name(), "Cell " + std::to_string(k));
            EXPECT_EQ(board->flats[k]->name(), "Flat Cell " + std::to_string(k));
            // Cells and flats hang under different parents, so it is their local positions that
            // must agree.
            EXPECT_EQ(cell->node()->localPosition(), board->flats[k]->localPosition());
            EXPECT_EQ(cell->node()->localScale(), (engine::Vec3{c.scale, c.scale, 1.0F}));
            EXPECT_EQ(cell->node()->parent(), board->cellParent);
            EXPECT_EQ(board->flats[k]->parent(), board->flatParent);
        }
        // The finger circle shrinks with the cells: about one and a third cells wide.
        ASSERT_NE(board->fingerCircle, nullptr);
        // Size times scale gives the drawn width. The bound of 1.6 gaps is 192 for n = 5 and 96
        // for n = 10.
        const float circle = board->fingerCircle->node()->sizeDelta().x * board->fingerCircle->node()->localScale().x;
        EXPECT_LT(circle, 1.6F * c.columnGap) << "covers neighbouring cells";
        const engine::Vec3 p0 = board->cells[0]->node()->localPosition();
        const engine::Vec3 p1 = board->cells[1]->node()->localPosition();
        EXPECT_FLOAT_EQ(p0.x, c.cell0.x);
        EXPECT_FLOAT_EQ(p0.y, c.cell0.y);
        EXPECT_FLOAT_EQ(p1.x, c.cell1.x);
        EXPECT_FLOAT_EQ(p1.y, c.cell1.y);
        EXPECT_FLOAT_EQ(p1.x - p0.x, c.columnGap);
        const engine::Vec3 last = board->cells[count - 1]->node()->localPosition();
        // The last cell is in the last column, which mirrors column 0 about the centre.
        EXPECT_FLOAT_EQ(last.x, -p0.x);

        // The intro flies every cell out from the centre and back to its place.
        game.world.RunFor(0.05);
        // p0 was copied before the clock moved, so it still holds the resting place that this
        // check and the ones after the intro compare with.
        EXPECT_NE(board->cells[0]->node()->localPosition(), p0);
        game.world.RunFor(1.5);
        EXPECT_NEAR(board->cells[0]->node()->localPosition().x, p0.x, 1e-3);
        EXPECT_NEAR(board->cells[0]->node()->localPosition().y, p0.y, 1e-3);
        // The board's own rotation must have come back to zero as well, or the cells would be in
        // place only locally.
        EXPECT_NEAR(board->node()->localRotationZ(), 0.0F, 1e-3);
    }
}

TEST(BoardBuild, StarsColoursAndHolesArePlacedOneHundredthOfASecondLater) {
    HeadlessWorld game;
    // Pair 1 runs over 0, 5 and 10, pair 2 over 4 and 9, and cell 24 is a hole.
    Board* board = game.StartBoard(MakeStage(5, {{0, 5, 10}, {4, 9}}, {24}), /*ready=*/false);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(GameData::Instance()->flowCount, 0);
    // The pairs do not exist until the delayed step, so code that runs earlier must not index
    // pairList.
    EXPECT_TRUE(board->pairList.empty());
    for (Cell* cell : board->cells) {
        EXPECT_EQ(cell->Pair(), 0);
        EXPECT_FALSE(cell->IsStar());
    }
    // A press before the build step finds no pair and does nothing.
    board->OnTouchStart(board->cells[0], {});
    EXPECT_EQ(board->activePair, 0);

    // Well past the delay of 0.01 s, yet early enough for the intro to be still running.
    game.world.RunFor(0.05);
    SpritePool* pool = SpritePool::Instance();
    ASSERT_GE(pool->cellColor.size(), 16U);
    ASSERT_EQ(board->pairList.size(), 2U);
    // pairList has an entry for each line of the stage, but the entry holds what has been linked
    // on the board, not the solution. It is therefore empty although the first line has three
    // cells.
    EXPECT_TRUE(board->pairList[0].empty());
    // Only the two ends of a line become stars. Cell 5, in the middle of the first line, stays
    // plain and is checked below.
    const std::pair<std::int32_t, std::int32_t> stars[] = {{0, 1}, {10, 1}, {4, 2}, {9, 2}};
    for (auto [k, pair] : stars) {
        Cell* cell = board->cells[static_cast<std::size_t>(k)];
        EXPECT_TRUE(cell->IsStar()) << k;
        EXPECT_EQ(cell->Pair(), pair) << k;
        EXPECT_EQ(cell->imgBasic->sprite, pool->starCell);
        // Pair numbers start at 1 because 0 means no pair, so pair 1 takes cellColor[0].
        EXPECT_EQ(cell->imgBasic->color, pool->cellColor[static_cast<std::size_t>(pair - 1)]);
        EXPECT_EQ(cell->imgUnder->color, engine::Color::White());
        EXPECT_TRUE(cell->imgLight->enabled());
        // On a star cell the star picture is in imgBasic and the imgStar node is switched off. A
        // plain cell is the other way round: its imgStar node is on but drawn in a clear colour.
        EXPECT_FALSE(cell->imgStar->node()->activeSelf());
    }
    Cell* plain = board->cells[5];
    EXPECT_FALSE(plain->IsStar());
    EXPECT_EQ(plain->Pair(), 0);
    EXPECT_EQ(plain->imgStar->color, engine::Color::Clear());
    EXPECT_TRUE(plain->imgStar->node()->activeSelf());
    EXPECT_FALSE(plain->imgLight->enabled());

    Cell* hole = board->cells[24];
    EXPECT_TRUE(hole->IsHidden());
    EXPECT_FALSE(hole->node()->activeSelf());
    // A hole keeps isLive true, so that flag alone does not tell whether a cell can be played;
    // IsHidden does.
    EXPECT_TRUE(hole->isLive);
    EXPECT_EQ(hole->Pair(), 0);
    EXPECT_FALSE(board->flats[24]->activeSelf());
    EXPECT_TRUE(board->flats[23]->activeSelf());
    // A hole is never under the pointer: once the intro has put the cells in place the
    // input system finds only the board's own area there.
    game.world.RunFor(1.5);
    engine::Node* hit = game.world.input().Raycast(hole->node()->WorldPosition().xy());
    EXPECT_EQ(hit, board->node()) << (hit != nullptr ? hit->Path() : "nothing");
}

TEST(BoardBuild, AStageThatDoesNotFitIsRefusedWithALogLine) {
    const Stage bad[] = {
        MakeStage(5, {{0, 25}}),       // line leaves the board
        MakeStage(5, {{0, 1}}, {-1}),  // hole outside
        MakeStage(0, {}),              // no board
        MakeStage(3, {{}}),            // empty line
    };
    for (const Stage& stage : bad) {
        HeadlessWorld game;
        // The capture has to exist before StartBoard, because the refusal is logged while the
        // board starts.
        engine::LogCapture log;
        Board* board = game.StartBoard(stage);
        // A refused stage still yields a board object. It is inert and has no cells or flats, so
        // callers must ask IsInert rather than test for null.
        ASSERT_NE(board, nullptr);
        EXPECT_TRUE(log.Contains("Board: stage refused")) << (log.lines().empty() ? "" : log.lines()[0]);
        EXPECT_TRUE(board->IsInert());
        EXPECT_TRUE(board->cells.empty());
        EXPECT_TRUE(board->flats.empty());
        // With no cells there is nothing valid to pass, so the calls get null. An inert board must
        // ignore them without touching the cell.
        board->OnTouchStart(nullptr, {});
        board->OnSwipe(nullptr, {});
        board->OnSwipeEnd();
        board->OnTouchEnd();
        EXPECT_FALSE(board->UseHint());
        board->RebuildForHint();
        EXPECT_TRUE(board->cells.empty());
        // The refused hint must not be paid for: the stored count still reads 3, which is also the
        // default when nothing is stored.
        EXPECT_EQ(game.prefs.GetInt("hint", 3), 3);
        // Runs past the build delay, so a step left scheduled for the refused stage would act on
        // the empty board here.
        game.world.RunFor(0.2);
    }
}

TEST(BoardBuild, NoStageMeansAnEmptyBoard) {
    HeadlessWorld game;
    engine::LogCapture log;
    // The template is instantiated directly, since StartBoard would supply a stage.
    GameData::Instance()->currentStageData.reset();
    engine::Node* node = game.world.Instantiate("Templates/GAME_BOARD", nullptr);
    ASSERT_NE(node, nullptr);
    Board* board = node->GetComponent<Board>();
    EXPECT_TRUE(board->IsInert());
    EXPECT_TRUE(log.Contains("Board: no stage"));
}

TEST(BoardDestroy, DestroyTwiceDestroysTheBoardOnce) {
    HeadlessWorld game;
    Board* board = game.StartBoard(MakeStage(5, {{0, 5, 10}}));
    // Taken before the board goes: the handle can still be asked about the node afterwards, while
    // the raw pointers must not be used any more.
    const engine::NodeHandle handle = board->node()->handle();
    const std::size_t nodesWithBoard = game.world.nodeCount();
    board->Destroy();
    // Destroy sets the flag and empties the flats at once, but the node is gone only after the
    // next frame. That is why the second call still reaches a valid object and can return on it.
    EXPECT_TRUE(board->isDestroyed);
    EXPECT_TRUE(board->flats.empty());
    board->Destroy();
    game.world.RunFrames(1);
    EXPECT_FALSE(handle.Alive());
    // More than 25 nodes must go, as each of the 25 cells has a flat besides its own node.
    EXPECT_LT(game.world.nodeCount(), nodesWithBoard - 25);
}

TEST(BoardRebuild, RebuildForHintYieldsAFreshBoardOfTheSameLevel) {
    HeadlessWorld game;
    GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
    Board* board = game.StartBoard(MakeStage(5, {{0, 5, 10}, {4, 9}, {2, 7}}, {24}));
    board->OnTouchStart(board->cells[0], {});
    board->OnSwipe(board->cells[5], {});
    board->OnSwipe(board->cells[10], {});
    board->OnSwipeEnd();
    // The second link is left half drawn, so the rebuild has an active pair to clear as well as a
    // finished link.
    board->OnTouchStart(board->cells[4], {});
    board->OnSwipe(board->cells[3], {});
    // Only the finished link counts; the open one on cells 4 and 3 does not.
    ASSERT_EQ(GameData::Instance()->flowCount, 1);
    ASSERT_FALSE(board->cells[5]->isLive);
    game.world.RunFor(0.1);
    // Kept for comparing addresses only. The rebuild replaces the cells, so this pointer must not
    // be followed afterwards.
    const Cell* old = board->cells[5];
    board->node()->SetAnchoredPosition({0.0F, -40.0F});  // the screen moved the board

    board->RebuildForHint();
    // The rebuild keeps the board's node where the screen put it and renews only what is on it.
    EXPECT_EQ(board->node()->anchoredPosition(), (engine::Vec2{0.0F, -40.0F}));
    EXPECT_EQ(GameData::Instance()->flowCount, 0);
    EXPECT_EQ(board->activePair, 0);
    EXPECT_EQ(board->activePairList, nullptr);
    ASSERT_EQ(board->cells.size(), 25U);
    EXPECT_NE(board->cells[5], old);
    // The pairs and stars are back with no time run in between, unlike the first build, where they
    // come in a delayed step.
    ASSERT_EQ(board->pairList.size(), 3U);
    for (const auto& link : board->pairList) {
        EXPECT_TRUE(link.empty());
    }
    for (Cell* cell : board->cells) {
        EXPECT_TRUE(cell->isLive);
    }
    EXPECT_EQ(board->cells[0]->Pair(), 1);
    EXPECT_TRUE(board->cells[0]->IsStar());
    // Cell 3 was coloured only by the half-drawn link, so it must have lost its pair again.
    EXPECT_EQ(board->cells[3]->Pair(), 0);
    EXPECT_TRUE(board->cells[24]->IsHidden());
    EXPECT_EQ(board->node()->localRotationZ(), 0.0F);
    // No intro: cells stand at their places at once.
    EXPECT_EQ(board->cells[7]->node()->localPosition().x, board->LayoutPosition(7).x);
    game.world.RunFor(0.3);
    EXPECT_EQ(board->node()->localRotationZ(), 0.0F);
    // Exactly one set of cells remains, the hole included. Old cells left behind would make the
    // number larger.
    EXPECT_EQ(board->cellParent->childCount(), 25U);
}

}  // namespace

namespace {

// Levels the game does not validate but that fit the board: they must build and play
// without crashing or corrupting the board (the unit tests also run under ASan/UBSan).
TEST(BoardOddLevels, OddButFittingLevelsBuildAndPlayWithoutHarm) {
    Stage manyLines;
    manyLines.boardSize = 8;
    // k takes the even values 0 to 62, which pairs all 64 cells as (0, 1), (2, 3) and so on up to
    // (62, 63).
    for (std::int32_t k = 0; k + 1 < 64; k += 2) {
        Line line;
        line.Add(k);
        line.Add(k + 1);
        manyLines.lines.push_back(line);  // 32 pairs: more than the palette has colours
    }
    const Stage odd[] = {
        MakeStage(5, {{3}}),                        // a one-cell line
        MakeStage(5, {{0, 5, 10}, {10, 11, 12}}),   // two lines share a star
        MakeStage(5, {{0, 5, 10}}, {5, 0}),         // holes on the line and its star
        MakeStage(5, {{0, 5, 10}, {1, 6, 5, 11}}),  // lines cross
        MakeStage(5, {{0, 5, 10}}, {7, 7}),         // a hole twice
        MakeStage(1, {{0, 0}}),                     // a one-cell board
        MakeStage(5, {{0, 12, 24}}),                // steps that are not neighbours
        manyLines,
    };
    for (const Stage& stage : odd) {
        HeadlessWorld game;
        GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
        Board* board = game.StartBoard(stage);
        ASSERT_NE(board, nullptr);
        // These stages pass the check that refuses the bad ones above, so the board really is
        // built and the steps below run on it.
        ASSERT_FALSE(board->IsInert());
        // Linking the last pair can make the board destroy itself during the loops below. The
        // handle is asked before each further use of the board pointer.
        const engine::NodeHandle handle = board->node()->handle();
        for (const Line& line : stage.lines) {
            if (!handle.Alive()) {
                break;
            }
            // front() and the indexing rely on each stage above having lines that are not empty
            // and stay on the board.
            board->OnTouchStart(board->cells[static_cast<std::size_t>(line.line.front())], {});
            // The loop begins with the cell just pressed, so the board also gets a swipe onto the
            // cell where the link starts.
            for (std::int32_t k : line.line) {
                board->OnSwipe(board->cells[static_cast<std::size_t>(k)], {});
            }
            board->OnSwipeEnd();
            board->OnTouchEnd();
            game.world.RunFor(0.1);
        }
        for (int i = 0; i < 3 && handle.Alive(); ++i) {
            (void)board->UseHint();
            // Time may end the board here, which is why the loop condition asks the handle again
            // on each pass.
            game.world.RunFor(0.2);
        }
        if (handle.Alive()) {
            board->RebuildForHint();
            EXPECT_EQ(GameData::Instance()->flowCount, 0);
        }
        // Lets delayed steps and a possible self-destruction run out. Nothing is checked
        // afterwards: a crash or a sanitizer report is what would fail the test.
        game.world.RunFor(4.0);
    }
}

}  // namespace

namespace {

// PlayEffect(isHide): the body comes at once when visible, and only when the 0.2 s fade
// after the 0.3 s wait has ended when hidden, also on a cell with no alpha group to fade.
TEST(BoardCellEffect, TheBodyComesWhenTheFadeWouldEnd) {
    HeadlessWorld game;
    for (bool withGroup : {true, false}) {
        SCOPED_TRACE(withGroup);
        engine::Node* node = game.world.CreateNode("Cell");
        if (withGroup) {
            node->AddComponent<engine::CanvasGroup>();
        }
        Cell* cell = node->AddComponent<Cell>();
        cell->canvasGroup = node->GetComponent<engine::CanvasGroup>();
        cell->PlayEffect(true);
        // The fade ends at 0.3 + 0.2 = 0.5 s. The checks stand on either side of that, at 0.45 s
        // and 0.55 s, to leave room for the frame step.
        game.world.RunFor(0.45);
        EXPECT_FALSE(cell->HasBody());
        game.world.RunFor(0.1);
        EXPECT_TRUE(cell->HasBody());
        if (withGroup) {
            EXPECT_EQ(cell->canvasGroup->alpha, 0.0F);
        }
    }
    engine::Node* node = game.world.CreateNode("Visible");
    Cell* cell = node->AddComponent<Cell>();
    cell->PlayEffect(false);
    // No time has been run, so the body must be there as soon as PlayEffect returns.
    EXPECT_TRUE(cell->HasBody());
}

}  // namespace
