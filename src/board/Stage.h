#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One solution line: the cell indices from one star of a pair to the other.
struct Line {
    std::vector<std::int32_t> line;

    void Add(std::int32_t idx) { line.push_back(idx); }
    bool operator==(const Line&) const = default;
};

// One level. Line i belongs to colour pair i + 1; its first and last cells are the
// pair's stars. Cell k of an n x n board sits in row k / n and column k % n.
struct Stage {
    std::int32_t boardSize = 0;
    std::int32_t starCount = 0;
    std::vector<Line> lines;
    std::vector<std::int32_t> hiddenSpots;

    bool operator==(const Stage&) const = default;
};

// Checks that a stage can be put on a board without indexing outside it: a board
// size of at least 1, and every line and hidden-spot index inside the board.
// Returns an empty text when it can, else what is wrong (for a log line).
[[nodiscard]] std::string CheckStageFitsBoard(const Stage& stage);
