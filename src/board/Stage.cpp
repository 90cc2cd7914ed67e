/*
 * Walks a stage's line cells, then its hidden spots, and reports the first index that falls
 * outside the board, after checking the size those indices depend on.
 */
#include "board/Stage.h"

#include <limits>

namespace {

// Boards beyond this could not be built in reasonable memory; no level comes close.
constexpr std::int32_t kLargestBoard = 1000;

}  // namespace

std::string CheckStageFitsBoard(const Stage& stage) {
    const std::int32_t n = stage.boardSize;
    if (n < 1 || n > kLargestBoard) {
        return "boardSize " + std::to_string(n) + " is outside 1 to " + std::to_string(kLargestBoard);
    }
    // Cannot overflow, as n is at most 1000 here and the product at most 1000000; without that
    // bound, n = 46341 would already exceed int32.
    const std::int32_t cellCount = n * n;
    for (std::size_t i = 0; i < stage.lines.size(); ++i) {
        const auto& cells = stage.lines[i].line;
        // A line needs at least one cell, because its first and last cells are the pair's stars.
        if (cells.empty()) {
            return "line " + std::to_string(i) + " has no cells";
        }
        for (std::int32_t idx : cells) {
            if (idx < 0 || idx >= cellCount) {
                return "line " + std::to_string(i) + " has cell " + std::to_string(idx) +
                       " outside the board of " + std::to_string(cellCount) + " cells";
            }
        }
    }
    for (std::int32_t idx : stage.hiddenSpots) {
        if (idx < 0 || idx >= cellCount) {
            return "hidden spot " + std::to_string(idx) + " is outside the board of " +
                   std::to_string(cellCount) + " cells";
        }
    }
    return {};
}
