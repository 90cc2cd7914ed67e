#pragma once

#include <cstdint>

#include "board/Stage.h"

// Counts the full solutions of a small level by brute force, independently of the SAT
// solver: one simple path per pair from its first star to its second through
// neighbouring open cells (never through another star), the paths together covering
// every open cell. A depth-first search with one sound cut: every region of free cells
// must still be reachable by a path that can cross it.
class SolutionEnumerator {
public:
    explicit SolutionEnumerator(const Stage& stage);

    // The number of solutions, counting stops at `limit`.
    [[nodiscard]] std::int64_t Count(std::int64_t limit);

private:
    void ExtendPath(int pair, int head);
    [[nodiscard]] bool RegionsReachable(int pair, int head) const;

    Stage stage_;
    int n_ = 0;
    std::vector<std::vector<int>> neighbours_;
    std::vector<int> state_;  // -2 hole, -1 free, else the pair using the cell
    std::vector<int> firstStar_;
    std::vector<int> lastStar_;
    std::vector<int> starOf_;  // pair whose star the cell is, -1 for none
    std::int64_t count_ = 0;
    std::int64_t limit_ = 0;
};
