// The SAT uniqueness proof against an independent brute-force count of the solutions,
// over a few hundred random small levels (5x5 and 6x6, some with holes, many with
// lines of three), some unique and some not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "LevelGenerator.h"
#include "SolutionEnumerator.h"
#include "StageCheck.h"
#include "StageSolver.h"
#include "board/HexGrid.h"
#include "board/StageFile.h"
#include "platform/Random.h"

namespace {

// A random cover of the open cells by paths of 3 to `longest` cells (random walks);
// leftovers shorter than 3 become holes, as do a few random cells first.
Stage RandomCover(int n, int holes, int longest, platform::Random& random) {
    const int cells = n * n;
    std::vector<int> state(static_cast<std::size_t>(cells), -1);  // -2 hole, -1 free, else line
    for (int h = 0; h < holes; ++h) {
        state[static_cast<std::size_t>(random.Range(0, cells - 1))] = -2;
    }
    std::vector<std::vector<std::int32_t>> paths;
    for (int start = 0; start < cells; ++start) {
        if (state[static_cast<std::size_t>(start)] != -1) {
            continue;
        }
        std::vector<std::int32_t> path{start};
        state[static_cast<std::size_t>(start)] = static_cast<int>(paths.size());
        const int target = random.Range(3, longest);
        while (static_cast<int>(path.size()) < target) {
            std::vector<std::int32_t> free;
            for (std::int32_t b : HexGrid::Neighbours(path.back(), n)) {
                if (state[static_cast<std::size_t>(b)] == -1) {
                    free.push_back(b);
                }
            }
            if (free.empty()) {
                break;
            }
            const std::int32_t next = free[static_cast<std::size_t>(random.Range(0, static_cast<int>(free.size()) - 1))];
            state[static_cast<std::size_t>(next)] = static_cast<int>(paths.size());
            path.push_back(next);
        }
        if (path.size() < 3) {
            for (std::int32_t c : path) {
                state[static_cast<std::size_t>(c)] = -2;
            }
            continue;
        }
        paths.push_back(std::move(path));
    }
    Stage stage;
    stage.boardSize = n;
    for (auto& p : paths) {
        stage.lines.push_back(Line{std::move(p)});
    }
    stage.starCount = static_cast<std::int32_t>(stage.lines.size());
    for (int c = 0; c < cells; ++c) {
        if (state[static_cast<std::size_t>(c)] == -2) {
            stage.hiddenSpots.push_back(c);
        }
    }
    return stage;
}

TEST(SolverCrossCheck, SatUniquenessAgreesWithABruteForceCount) {
    std::vector<Stage> levels;
    platform::SeededRandom random(2024);
    for (int i = 0; i < 300; ++i) {
        const int n = i % 3 == 0 ? 6 : 5;
        levels.push_back(RandomCover(n, random.Range(0, 3), i % 2 == 0 ? 4 : 7, random));
    }
    for (int i = 0; i < 60; ++i) {
        LevelGenerator::Options options;
        options.boardSize = i % 2 == 0 ? 5 : 6;
        options.seed = 500 + static_cast<std::uint64_t>(i);
        if (auto level = LevelGenerator::Generate(options)) {
            levels.push_back(level->stage);
        }
    }
    int compared = 0;
    int unique = 0;
    int agree = 0;
    for (const Stage& stage : levels) {
        StageCheck::Options shape;
        shape.uniqueness = false;
        if (!StageCheck::ShapeFaults(stage, shape).empty()) {
            continue;  // a random cover that broke a rule of the format: not a level
        }
        SolutionEnumerator enumerator(stage);
        const std::int64_t count = enumerator.Count(1000);
        ++compared;
        unique += count == 1 ? 1 : 0;
        ASSERT_GE(count, 1) << StageFile::Write(stage);  // the level's own lines are a solution
        bool bothAgree = true;
        for (const auto method : {StageSolver::Method::LazyLoops, StageSolver::Method::RankedLoops}) {
            const auto verdict = StageSolver(stage, method).FindOtherSolution().verdict;
            EXPECT_EQ(count == 1, verdict == StageSolver::Verdict::Unique)
                << StageFile::Write(stage) << " has " << count << " solutions (method "
                << static_cast<int>(method) << ")";
            bothAgree = bothAgree && (count == 1) == (verdict == StageSolver::Verdict::Unique);
        }
        agree += bothAgree ? 1 : 0;
    }
    std::printf("cross-check: %d levels compared, %d unique, %d not unique, both encodings agree on %d\n",
                compared, unique, compared - unique, agree);
    EXPECT_GE(compared, 300);
    EXPECT_GE(unique, 60);
    EXPECT_GE(compared - unique, 60);
}

TEST(SolutionEnumerator, CountsTheSolutionsOfKnownLevels) {
    // Four open cells in a rhombus: from 0 to 1 through both others is the only way
    // (5 and 1 are not neighbours).
    Stage rhombus;
    rhombus.boardSize = 5;
    rhombus.lines = {Line{{0, 5, 6, 1}}};
    for (int c = 0; c < 25; ++c) {
        if (c != 0 && c != 1 && c != 5 && c != 6) {
            rhombus.hiddenSpots.push_back(c);
        }
    }
    EXPECT_EQ(SolutionEnumerator(rhombus).Count(100), 1);
    // From 0 to 5 over all four cells.
    rhombus.lines = {Line{{0, 1, 6, 5}}};
    EXPECT_EQ(SolutionEnumerator(rhombus).Count(100), 1);  // 0-1-6-5: after 0-6, cell 1 is a dead end
    // One snake over the whole board from corner to corner: many covering paths.
    Stage snake;
    snake.boardSize = 5;
    snake.lines = {Line{{0, 5, 10, 15, 20, 21, 16, 11, 6, 1, 2, 7, 12, 17, 22, 23, 18, 13, 8, 3, 4, 9, 14, 19, 24}}};
    EXPECT_GT(SolutionEnumerator(snake).Count(100), 1);
    EXPECT_EQ(SolutionEnumerator(snake).Count(3), 3);  // the limit stops the count
}

}  // namespace
