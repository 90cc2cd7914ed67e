#pragma once

#include <cstdint>
#include <vector>

// Geometry of the n x n hex board: cell k sits in row k / n and column k % n; even
// columns are drawn a quarter row low and odd columns a quarter row high, so every
// cell has at most six neighbours.
namespace HexGrid {

struct Point {
    float x = 0.0F;
    float y = 0.0F;
};

// True when cell `next` may follow cell `tip` in a link on an n x n board. Uses
// indices only; `next` is assumed to be a cell of the board.
[[nodiscard]] bool IsNeighbour(std::int32_t tip, std::int32_t next, std::int32_t n);

// The cells of the board that may follow `cell`, in ascending index order.
[[nodiscard]] std::vector<std::int32_t> Neighbours(std::int32_t cell, std::int32_t n);

// Local position of cell k inside the 600 x 700 board rectangle centred on (0, 0).
[[nodiscard]] Point CellPosition(std::int32_t k, std::int32_t n);

// Uniform scale that makes a cell drawn 140 units high at scale 1 one row high.
[[nodiscard]] float CellScale(std::int32_t n);

}  // namespace HexGrid
