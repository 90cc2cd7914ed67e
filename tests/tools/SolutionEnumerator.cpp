/*
 * Counts solutions by placing the pairs' paths one cell at a time and backing out again. The
 * constructor lays out the board, Count starts the first pair, ExtendPath grows a path and hands
 * over to the next pair at its end, and RegionsReachable cuts hopeless positions. All of them
 * share state_: whoever marks a cell sets it back to -1 after the recursion, so the board is
 * unchanged once Count returns.
 */
#include "SolutionEnumerator.h"

#include <algorithm>

#include "board/HexGrid.h"

// Cells and holes are used as indexes unchecked, so they must lie in 0 to n*n-1, and each line
// needs at least one cell for front() and back(). Only the two ends of a line are kept; its inner
// cells play no part in the search.
SolutionEnumerator::SolutionEnumerator(const Stage& stage) : stage_(stage), n_(stage.boardSize) {
    const int cells = n_ * n_;
    state_.assign(static_cast<std::size_t>(cells), -1);
    starOf_.assign(static_cast<std::size_t>(cells), -1);
    for (int c = 0; c < cells; ++c) {
        neighbours_.push_back(HexGrid::Neighbours(c, n_));
    }
    for (std::int32_t h : stage.hiddenSpots) {
        state_[static_cast<std::size_t>(h)] = -2;
    }
    for (std::size_t p = 0; p < stage.lines.size(); ++p) {
        firstStar_.push_back(stage.lines[p].line.front());
        lastStar_.push_back(stage.lines[p].line.back());
        starOf_[static_cast<std::size_t>(firstStar_.back())] = static_cast<int>(p);
        starOf_[static_cast<std::size_t>(lastStar_.back())] = static_cast<int>(p);
    }
}

std::int64_t SolutionEnumerator::Count(std::int64_t limit) {
    // Starting from zero makes repeated calls independent. A stage without lines gives 0, and so
    // does a limit of 0.
    count_ = 0;
    limit_ = limit;
    if (!stage_.lines.empty()) {
        state_[static_cast<std::size_t>(firstStar_[0])] = 0;
        ExtendPath(0, firstStar_[0]);
        state_[static_cast<std::size_t>(firstStar_[0])] = -1;
    }
    return count_;
}

// The path of `pair` ends at `head`; tries every way on.
void SolutionEnumerator::ExtendPath(int pair, int head) {
    // Once the limit is reached, every pending call returns early, but the callers still free
    // their cells on the way out.
    if (count_ >= limit_) {
        return;
    }
    const auto p = static_cast<std::size_t>(pair);
    // This test comes before the step to the neighbours, so a path ends at its second star and
    // never runs on through it.
    if (head == lastStar_[p]) {
        if (pair + 1 < static_cast<int>(firstStar_.size())) {
            const int next = firstStar_[p + 1];
            state_[static_cast<std::size_t>(next)] = pair + 1;
            ExtendPath(pair + 1, next);
            // Coverage is only judged after the last pair has arrived: one cell still at -1 means
            // that the paths are complete but are no solution.
            state_[static_cast<std::size_t>(next)] = -1;
        } else if (std::find(state_.begin(), state_.end(), -1) == state_.end()) {
            ++count_;
        }
        return;
    }
    if (!RegionsReachable(pair, head)) {
        return;
    }
    for (int next : neighbours_[static_cast<std::size_t>(head)]) {
        const auto c = static_cast<std::size_t>(next);
        if (state_[c] != -1) {
            continue;
        }
        const int star = starOf_[c];
        if (star >= 0 && next != lastStar_[p]) {
            continue;  // a path never runs through a star other than its own end
        }
        state_[c] = pair;
        ExtendPath(pair, next);
        state_[c] = -1;
    }
}

// Every region of free non-star cells must be crossable: by the current path (it
// touches the head and the current pair's second star) or by a later pair (it touches
// both its stars). The current path must also still reach its second star.
bool SolutionEnumerator::RegionsReachable(int pair, int head) const {
    const int cells = n_ * n_;
    const int pairs = static_cast<int>(firstStar_.size());
    const int target = lastStar_[static_cast<std::size_t>(pair)];
    // A target right beside the head can be reached with no free cell in between, which the search
    // through the regions below would not notice.
    bool targetNext = std::find(neighbours_[static_cast<std::size_t>(head)].begin(),
                                neighbours_[static_cast<std::size_t>(head)].end(),
                                target) != neighbours_[static_cast<std::size_t>(head)].end();
    std::vector<int> region(static_cast<std::size_t>(cells), -1);
    std::vector<int> stack;
    int regions = 0;
    for (int start = 0; start < cells; ++start) {
        const auto s = static_cast<std::size_t>(start);
        if (state_[s] != -1 || starOf_[s] >= 0 || region[s] >= 0) {
            continue;
        }
        bool touchesHead = false;
        bool touchesTarget = false;
        std::vector<char> touchesFirst(static_cast<std::size_t>(pairs), 0);
        std::vector<char> touchesLast(static_cast<std::size_t>(pairs), 0);
        // Cells are marked when pushed, not when popped, so none gets onto the stack twice.
        region[s] = regions;
        stack.push_back(start);
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            for (int b : neighbours_[static_cast<std::size_t>(c)]) {
                const auto bi = static_cast<std::size_t>(b);
                touchesHead = touchesHead || b == head;
                touchesTarget = touchesTarget || b == target;
                // Stars stop the flood, since no path passes through them. Pairs already finished
                // have state_ 0 or more and are not recorded, so they cannot make a region count
                // as crossable.
                if (state_[bi] == -1 && starOf_[bi] >= 0) {
                    const int q = starOf_[bi];
                    if (b == firstStar_[static_cast<std::size_t>(q)]) {
                        touchesFirst[static_cast<std::size_t>(q)] = 1;
                    } else {
                        touchesLast[static_cast<std::size_t>(q)] = 1;
                    }
                } else if (state_[bi] == -1 && region[bi] < 0) {
                    region[bi] = regions;
                    stack.push_back(b);
                }
            }
        }
        ++regions;
        // The inner cells of a path are connected and hold no star, so they all lie in one region.
        // A path can therefore only fill a region that touches both its ends, which is why the cut
        // loses no solution. Passing the test does not promise a solution.
        bool crossable = touchesHead && touchesTarget;
        for (int q = pair + 1; q < pairs && !crossable; ++q) {
            crossable = touchesFirst[static_cast<std::size_t>(q)] != 0 && touchesLast[static_cast<std::size_t>(q)] != 0;
        }
        if (!crossable) {
            return false;
        }
        // A region may have passed thanks to a later pair alone, so the current path's own way to
        // its target is tracked separately.
        targetNext = targetNext || (touchesHead && touchesTarget);
    }
    return targetNext;
}
