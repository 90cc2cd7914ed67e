#pragma once

#include <string>
#include <vector>

#include "StageSolver.h"
#include "board/Stage.h"

// The checks a shipped level must pass, each fault as one line of text.
namespace StageCheck {

struct Options {
    // Colours of the board's palette: a level may have at most this many lines.
    int paletteColours = 24;
    int minBoardSize = 5;
    int maxBoardSize = 15;
    // Prove with the SAT solver that the lines are the only solution.
    bool uniqueness = true;
    StageSolver::Method method = StageSolver::Method::LazyLoops;
};

// Faults of the level's shape: board size, indices on the board, neighbour steps,
// shared and uncovered cells, holes on lines, line lengths and the palette.
[[nodiscard]] std::vector<std::string> ShapeFaults(const Stage& stage, const Options& options);

// All faults: the shape faults and, when there are none and uniqueness is asked for,
// a second solution.
[[nodiscard]] std::vector<std::string> Faults(const Stage& stage, const Options& options);

}  // namespace StageCheck
