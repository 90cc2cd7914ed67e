/*
 * Holds the index arithmetic and layout of a hex board stored row by row. Link rules work on
 * indices alone, while positions and scale share the 700-unit board height, so cells fit their
 * rows. Both halves rely on even columns sitting lower than odd ones; changing that offset in one
 * place breaks the match between what is drawn and what may be linked.
 */
#include "board/HexGrid.h"

namespace HexGrid {

bool IsNeighbour(std::int32_t tip, std::int32_t next, std::int32_t n) {
    if (n <= 0) {
        return false;
    }
    if (next == tip - n || next == tip + n) {
        return true;
    }
    const bool tipInEvenColumn = (tip % n) % 2 == 0;
    const bool nextNotFirstColumn = next % n != 0;
    if (tipInEvenColumn) {
        // Even columns sit low: their side neighbours are in the same row and the row below.
        if (next == tip + 1 || next == tip + n + 1) {
            return nextNotFirstColumn;
        }
        if (next == tip - 1 || next == tip + n - 1) {
            return nextNotFirstColumn && tip % n != 0;
        }
        return false;
    }
    // Odd columns sit high: their side neighbours are in the same row and the row above.
    if (next == tip + 1 || next == tip - n + 1) {
        return nextNotFirstColumn;
    }
    return next == tip - 1 || next == tip - n - 1;
}

std::vector<std::int32_t> Neighbours(std::int32_t cell, std::int32_t n) {
    std::vector<std::int32_t> result;
    const std::int32_t candidates[] = {cell - n - 1, cell - n, cell - n + 1, cell - 1,
                                       cell + 1,     cell + n - 1, cell + n, cell + n + 1};
    for (std::int32_t b : candidates) {
        // The range test is needed because IsNeighbour would accept -5 as the cell above 0. On
        // size 5, cell 6 yields 0, 1, 2, 5, 7, 11.
        if (b >= 0 && b < n * n && IsNeighbour(cell, b, n)) {
            result.push_back(b);
        }
    }
    return result;
}

// Needs n above 0. For k = 6, n = 5: row 1, column 1, cells 120 by 140, giving x = -120 and y =
// 140 + 35 = 175.
Point CellPosition(std::int32_t k, std::int32_t n) {
    const std::int32_t row = k / n;
    const std::int32_t column = k % n;
    const float columnWidth = 600.0F / static_cast<float>(n);
    const float rowHeight = 700.0F / static_cast<float>(n);
    const float shift = column % 2 == 1 ? 0.25F : -0.25F;
    Point p;
    p.x = columnWidth * static_cast<float>(column) + (columnWidth * 0.5F - 300.0F);
    p.y = (350.0F - rowHeight * 0.5F - rowHeight * static_cast<float>(row)) + rowHeight * shift;
    return p;
}

float CellScale(std::int32_t n) { return 700.0F / (static_cast<float>(n) * 140.0F); }

}  // namespace HexGrid
