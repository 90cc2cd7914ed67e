#pragma once

#include <cstdint>

#include "engine/PicturePlan.h"

class Board;
class Cell;
namespace engine {
class Node;
}

// The pictures a new board draws in its intro, at the size it draws them: its frame, the
// flat cells, the cells, and the star and the symbols of each pair in the colours the
// delayed build step gives them (the collapse effect, the link overlays and the finger
// circle wait for their first use: the level's first frame does not grow by pictures it
// does not show). Planned from a board as built, or from an inactive copy of the board
// template placed where boards are made, so they can be got ready before a level starts.
class BoardPictures {
public:
    // What `board` (built, before its delayed build step) will draw for its level.
    [[nodiscard]] static engine::PicturePlan Plan(const Board& board);
    // What a board of `boardSize` with `pairs` colour pairs will draw, planned on
    // `boardCopy`, an inactive copy of the board template: one cell and one flat cell are
    // made under it (once) and scaled as a board of that size scales them. Without
    // `pairColours` the star is planned untinted: each pair's colour is then a tint of it,
    // made without rasterising when the board asks for it. An empty plan when the copy is
    // no board.
    [[nodiscard]] static engine::PicturePlan PlanLook(engine::Node& boardCopy, std::int32_t boardSize,
                                                      std::int32_t pairs, bool pairColours);

private:
    static engine::PicturePlan PlanParts(const engine::Node& board, const engine::Node* flat,
                                         const Cell* cell, std::int32_t pairs, bool pairColours);
};
