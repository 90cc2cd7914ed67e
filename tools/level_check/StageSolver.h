#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "board/Stage.h"

// Decides with a SAT solver whether a level can be solved in a way other than by its
// own lines: one simple path per pair from its first star to its second, through
// neighbouring cells, the paths together covering every cell that is not a hole.
// A path may touch itself. The stage must already be well formed (indices on the
// board, lines disjoint, holes off the lines).
class StageSolver {
public:
    enum class Verdict { Unique, NotUnique, Unknown };

    // How closed loops (cells on a cycle instead of a star-to-star path) are excluded.
    enum class Method {
        // A rank per cell that rises along every arc, in the formula from the start.
        // The generator uses it: its conflict budgets and effort figures were set with
        // it, so the classic levels regenerate exactly.
        RankedLoops,
        // Triangles and rhombi forbidden, and "some arc enters it" for every cell with
        // its neighbours, up front; a solution that still has a loop gets that clause
        // for the loop's cells and the solver runs again. About twice as fast on large
        // boards and without the slowest outliers of the ranks.
        LazyLoops,
    };

    struct Result {
        Verdict verdict = Verdict::Unknown;
        // Another full solution (one line per pair, same order) when NotUnique.
        std::vector<Line> other;
        // Conflicts the solver met, a deterministic measure of its effort.
        std::int64_t conflicts = 0;
    };

    explicit StageSolver(const Stage& stage, Method method = Method::LazyLoops);

    // Looks for a full solution whose paths differ from the stage's lines. A negative
    // conflict limit means no limit; hitting the limit gives Unknown.
    [[nodiscard]] Result FindOtherSolution(std::int64_t conflictLimit = -1) const;

    // Solves the level from its stars alone (its paths are not read): a full solution,
    // or none when there is none or the limit was hit.
    [[nodiscard]] std::optional<std::vector<Line>> Solve(std::int64_t conflictLimit = -1) const;

    // Solves the level from its stars alone and returns the conflicts needed (or the
    // limit when it was hit): how hard the level is for a solver without the answer.
    [[nodiscard]] std::int64_t SolveEffort(std::int64_t conflictLimit = -1) const;

private:
    Stage stage_;
    Method method_;
};
