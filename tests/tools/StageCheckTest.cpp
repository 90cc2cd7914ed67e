/*
 * Tests the level checker and the solver on hand-made 5x5 levels. StageCheck is tried by spoiling
 * a good level in one way at a time and looking for the matching fault text. StageSolver is tried
 * on a level with a single solution, on one with many, and on one whose path touches itself. The
 * two also check each other: another solution found by the solver has to pass the checker's shape
 * rules.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "StageCheck.h"
#include "StageSolver.h"
#include "board/StageFile.h"

namespace {

// A 5x5 level with two holes whose three lines are its only solution.
Stage UniqueLevel() {
    // The result is dereferenced without a test, so the text must stay a readable level. Its lines
    // have 5, 5 and 13 cells, which with the 2 holes makes the full 25.
    return *StageFile::Parse(
        R"({"boardSize":5,"starCount":3,"lines":[{"line":[12,18,23,22,17]},{"line":[6,11,16,21,20]},)"
        R"({"line":[15,10,5,0,1,2,3,4,8,13,14,19,24]}],"hiddenSpots":[7,9]})");
}

// One line snaking down and up the columns of a 5x5 board: many other paths from 0 to
// 24 cover the board too.
Stage SnakeLevel() {
    Stage s;
    s.boardSize = 5;
    s.starCount = 1;
    s.lines = {
        Line{{0, 5, 10, 15, 20, 21, 16, 11, 6, 1, 2, 7, 12, 17, 22, 23, 18, 13, 8, 3, 4, 9, 14, 19, 24}}};
    return s;
}

bool HasFault(const std::vector<std::string>& faults, const std::string& part) {
    for (const auto& f : faults) {
        if (f.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(StageCheck, AUniqueWellFormedLevelPasses) {
    EXPECT_TRUE(StageCheck::Faults(UniqueLevel(), {}).empty());
    // The snake is well formed, so its one fault is the lack of a unique solution.
    EXPECT_TRUE(StageCheck::Faults(SnakeLevel(), {}).size() == 1);
}

TEST(StageCheck, ReportsEachFaultKind) {
    // Here spoil changes the stage, the options or both, and fault is a piece of the message
    // expected afterwards.
    struct Case {
        const char* name;
        std::function<void(Stage&, StageCheck::Options&)> spoil;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"size too small", [](Stage& s, StageCheck::Options&) { s.boardSize = 4; },
         "board size 4 is outside 5 to 15"},
        {"size too large", [](Stage& s, StageCheck::Options&) { s.boardSize = 16; },
         "board size 16 is outside"},
        {"index off the board", [](Stage& s, StageCheck::Options&) { s.lines[0].line.push_back(25); },
         "cell 25 is off the board"},
        {"negative index", [](Stage& s, StageCheck::Options&) { s.lines[0].line[0] = -1; },
         "cell -1 is off the board"},
        {"hole off the board", [](Stage& s, StageCheck::Options&) { s.hiddenSpots.push_back(99); },
         "hidden spot 99 is off the board"},
        {"non-neighbour step",
         [](Stage& s, StageCheck::Options&) {
             // The same five cells in another order, so coverage stays complete and only the steps
             // are wrong.
             s.lines[0].line = {12, 23, 18, 22, 17};
         },
         "step 12 -> 23 is not between neighbours"},
        {"step wrapping round the side",
         [](Stage& s, StageCheck::Options&) { s.lines[2].line = {15, 10, 5, 0, 1, 2, 3, 4, 5}; },
         "step 4 -> 5 is not between neighbours"},
        {"shared cell", [](Stage& s, StageCheck::Options&) { s.lines[1].line.push_back(15); },
         "line 3: cell 15 is also on line 2"},
        {"uncovered cell", [](Stage& s, StageCheck::Options&) { s.hiddenSpots = {7}; },
         "cells on no line and not hidden: 9"},
        {"hole on a line", [](Stage& s, StageCheck::Options&) { s.hiddenSpots.push_back(12); },
         "line 1: cell 12 is a hidden spot"},
        {"too many lines", [](Stage&, StageCheck::Options& o) { o.paletteColours = 2; },
         "3 lines, more than the palette's 2 colours"},
        {"short line",
         [](Stage& s, StageCheck::Options&) {
             s.lines[0].line = {12, 18};
             // The three cells taken off the line become holes; otherwise they would be reported
             // as uncovered as well.
             s.hiddenSpots = {7, 9, 23, 22, 17};
         },
         "line 1 has 2 cells, fewer than 3"},
        {"no lines", [](Stage& s, StageCheck::Options&) { s.lines.clear(); }, "the level has no lines"},
        {"second solution", [](Stage& s, StageCheck::Options&) { s = SnakeLevel(); },
         "more than one solution: line 1 can also run 0,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage = UniqueLevel();
        StageCheck::Options options;
        c.spoil(stage, options);
        const auto faults = StageCheck::Faults(stage, options);
        // One change can cause several faults, so the expected text may be in any of them and
        // further faults are accepted.
        EXPECT_TRUE(HasFault(faults, c.fault)) << (faults.empty() ? "no fault" : faults.front());
    }
}

TEST(StageSolver, FindsAValidOtherSolutionOrProvesThereIsNone) {
    EXPECT_EQ(StageSolver(UniqueLevel()).FindOtherSolution().verdict, StageSolver::Verdict::Unique);

    const Stage snake = SnakeLevel();
    const auto result = StageSolver(snake).FindOtherSolution();
    ASSERT_EQ(result.verdict, StageSolver::Verdict::NotUnique);
    Stage other = snake;
    // The solver hands back only lines, so board size and holes come from the copy. The checks
    // that follow show that the answer differs, keeps the stars 0 and 24 and obeys the shape
    // rules.
    other.lines = result.other;
    EXPECT_NE(other, snake);
    EXPECT_EQ(other.lines[0].line.front(), 0);
    EXPECT_EQ(other.lines[0].line.back(), 24);
    EXPECT_TRUE(StageCheck::ShapeFaults(other, {}).empty());
}

TEST(StageSolver, APathMayTouchItself) {
    // Only cells 0, 1, 2, 5 and 6 are open; the one cover from star 0 to star 2 is
    // 0, 5, 6, 1, 2, where 0 touches 1 and 6 out of turn.
    Stage s;
    s.boardSize = 5;
    // For Solve only the two ends matter: 0 and 2 are not neighbours, and the cells between them
    // are for the solver to find.
    s.lines = {Line{{0, 2}}};
    for (int c = 0; c < 25; ++c) {
        if (c != 0 && c != 5 && c != 6 && c != 1 && c != 2) {
            s.hiddenSpots.push_back(c);
        }
    }
    const auto solution = StageSolver(s).Solve();
    ASSERT_TRUE(solution);
    ASSERT_EQ(solution->size(), 1U);
    EXPECT_EQ((*solution)[0].line, (std::vector<std::int32_t>{0, 5, 6, 1, 2}));
    // FindOtherSolution looks for something other than the stage's own lines, so the stage has to
    // hold the full solution first.
    s.lines = *solution;
    EXPECT_EQ(StageSolver(s).FindOtherSolution().verdict, StageSolver::Verdict::Unique);
    // With cell 6 hidden too, no path from 0 to 2 covers 5.
    s.hiddenSpots.push_back(6);
    // The stored solution runs through cell 6, now a hole, so the line goes back to its bare ends.
    // Cell 5 is left with star 0 as its only open neighbour, and a path entering it could not get
    // out again.
    s.lines = {Line{{0, 2}}};
    EXPECT_FALSE(StageSolver(s).Solve());
}

}  // namespace
