/*
 * Checks a level in two stages. ShapeFaults walks holes and lines over one owner table and
 * collects what it finds instead of stopping at the first fault, except for a bad board size.
 * Faults passes only a level with a clean shape on to StageSolver, then turns its verdict into
 * text. An empty list means that no fault was found.
 */
#include "StageCheck.h"

#include "StageSolver.h"
#include "board/HexGrid.h"

namespace {

// Keeps the given order, so a path reads from its start to its end: 4, 9, 14 becomes "4,9,14".
std::string CellList(const std::vector<std::int32_t>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out += std::to_string(cells[i]);
    }
    return out;
}

}  // namespace

namespace StageCheck {

std::vector<std::string> ShapeFaults(const Stage& stage, const Options& options) {
    std::vector<std::string> faults;
    const int n = stage.boardSize;
    if (n < options.minBoardSize || n > options.maxBoardSize) {
        faults.push_back("board size " + std::to_string(n) + " is outside " +
                         std::to_string(options.minBoardSize) + " to " +
                         std::to_string(options.maxBoardSize));
        // The owner table and the range tests below are all derived from n, so nothing else is
        // checked with a size out of range.
        return faults;
    }
    const int cells = n * n;
    if (stage.lines.empty()) {
        faults.push_back("the level has no lines");
    }
    if (static_cast<int>(stage.lines.size()) > options.paletteColours) {
        faults.push_back(std::to_string(stage.lines.size()) + " lines, more than the palette's " +
                         std::to_string(options.paletteColours) + " colours");
    }
    // owner[c]: 0 none, p + 1 line p, -1 hole.
    std::vector<int> owner(static_cast<std::size_t>(cells), 0);
    // Holes go in before the lines, so that the walk below sees a line cell that lies on one. A
    // repeated hole just sets -1 again.
    for (std::int32_t h : stage.hiddenSpots) {
        if (h < 0 || h >= cells) {
            faults.push_back("hidden spot " + std::to_string(h) + " is off the board");
        } else {
            owner[static_cast<std::size_t>(h)] = -1;
        }
    }
    for (std::size_t p = 0; p < stage.lines.size(); ++p) {
        const auto& line = stage.lines[p].line;
        const std::string name = "line " + std::to_string(p + 1);
        if (line.size() < 3) {
            faults.push_back(name + " has " + std::to_string(line.size()) + " cells, fewer than 3");
        }
        for (std::size_t k = 0; k < line.size(); ++k) {
            const std::int32_t c = line[k];
            if (c < 0 || c >= cells) {
                faults.push_back(name + ": cell " + std::to_string(c) + " is off the board");
                continue;
            }
            if (k > 0 && line[k - 1] >= 0 && line[k - 1] < cells &&
                !HexGrid::IsNeighbour(line[k - 1], c, n)) {
                faults.push_back(name + ": step " + std::to_string(line[k - 1]) + " -> " + std::to_string(c) +
                                 " is not between neighbours");
            }
            // The first line to reach a cell keeps it. A line that visits a cell twice is caught
            // as well, and the message then names that same line.
            int& o = owner[static_cast<std::size_t>(c)];
            if (o == -1) {
                faults.push_back(name + ": cell " + std::to_string(c) + " is a hidden spot");
            } else if (o > 0) {
                faults.push_back(name + ": cell " + std::to_string(c) + " is also on line " +
                                 std::to_string(o));
            } else {
                o = static_cast<int>(p) + 1;
            }
        }
    }
    std::vector<std::int32_t> uncovered;
    for (int c = 0; c < cells; ++c) {
        if (owner[static_cast<std::size_t>(c)] == 0) {
            uncovered.push_back(c);
        }
    }
    if (!uncovered.empty()) {
        faults.push_back("cells on no line and not hidden: " + CellList(uncovered));
    }
    return faults;
}

std::vector<std::string> Faults(const Stage& stage, const Options& options) {
    auto faults = ShapeFaults(stage, options);
    // The solver's encoding indexes its tables by cell and takes the first and last cell of each
    // line unchecked, so a level with shape faults must not reach it.
    if (!faults.empty() || !options.uniqueness) {
        return faults;
    }
    // The solver returns its paths in line order, which lets them be compared with the level's
    // lines index by index.
    const auto result = StageSolver(stage, options.method).FindOtherSolution();
    if (result.verdict == StageSolver::Verdict::NotUnique) {
        for (std::size_t p = 0; p < result.other.size(); ++p) {
            if (result.other[p] != stage.lines[p]) {
                faults.push_back("more than one solution: line " + std::to_string(p + 1) + " can also run " +
                                 CellList(result.other[p].line));
                break;
            }
        }
    } else if (result.verdict == StageSolver::Verdict::Unknown) {
        // An undecided run counts as a fault, so a level does not pass merely because the solver
        // gave up.
        faults.push_back("the solver could not decide whether the solution is unique");
    }
    return faults;
}

}  // namespace StageCheck
