#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "board/Stage.h"

namespace testsupport {

// A stage from its board size, lines (cell indices, stars first and last) and holes.
inline Stage MakeStage(std::int32_t n, std::initializer_list<std::vector<std::int32_t>> lines,
                       std::vector<std::int32_t> hidden = {}) {
    Stage stage;
    stage.boardSize = n;
    stage.starCount = static_cast<std::int32_t>(lines.size() * 2);
    for (const auto& cells : lines) {
        Line line;
        line.line = cells;
        stage.lines.push_back(line);
    }
    stage.hiddenSpots = std::move(hidden);
    return stage;
}

}  // namespace testsupport
