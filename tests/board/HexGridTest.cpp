/*
 * Pins the neighbour rule and the layout of the hex grid to fixed numbers. Cells are numbered row
 * by row, so a cell's index is row * n + column, and odd columns sit half a row higher than even
 * ones. The neighbour tests hold the lists against the pairwise check; the layout test covers
 * sizes 5 and 10.
 */
#include "board/HexGrid.h"

#include <gtest/gtest.h>

namespace {

using Cells = std::vector<std::int32_t>;

TEST(HexGrid, NeighbourTableOnFiveByFive) {
    // Column 4 (even) sits low: its side neighbours are in its row and the row below,
    // and nothing wraps to column 0.
    EXPECT_EQ(HexGrid::Neighbours(4, 5), (Cells{3, 8, 9}));
    // 4 and 5 are consecutive numbers but lie at opposite edges, in column 4 and column 0.
    EXPECT_FALSE(HexGrid::IsNeighbour(4, 5, 5));
    EXPECT_FALSE(HexGrid::IsNeighbour(4, 10, 5));
    // Column 1 (odd) sits high.
    EXPECT_EQ(HexGrid::Neighbours(6, 5), (Cells{0, 1, 2, 5, 7, 11}));
    // Column 0 has no left side.
    EXPECT_EQ(HexGrid::Neighbours(5, 5), (Cells{0, 6, 10, 11}));
    EXPECT_EQ(HexGrid::Neighbours(12, 5), (Cells{7, 11, 13, 16, 17, 18}));
}

TEST(HexGrid, NeighbourRuleIsSymmetric) {
    for (std::int32_t n : {5, 6, 15}) {
        for (std::int32_t a = 0; a < n * n; ++a) {
            for (std::int32_t b : HexGrid::Neighbours(a, n)) {
                EXPECT_TRUE(HexGrid::IsNeighbour(b, a, n)) << n << ": " << a << " -> " << b;
            }
        }
    }
}

TEST(HexGrid, LayoutNumbers) {
    EXPECT_FLOAT_EQ(HexGrid::CellScale(5), 1.0F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(0, 5).x, -240.0F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(4, 5).x, 240.0F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(0, 5).y, 245.0F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(1, 5).y, 315.0F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(1, 5).x - HexGrid::CellPosition(0, 5).x, 120.0F);
    // Rows are 140 apart, twice the 70 by which column 1 is raised.
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(0, 5).y - HexGrid::CellPosition(5, 5).y, 140.0F);

    EXPECT_FLOAT_EQ(HexGrid::CellScale(10), 0.5F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(0, 10).x, -270.0F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(0, 10).y, 297.5F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(1, 10).x, -210.0F);
    EXPECT_FLOAT_EQ(HexGrid::CellPosition(1, 10).y, 332.5F);
}

}  // namespace
