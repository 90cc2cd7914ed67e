#pragma once

#include <cstdint>
#include <optional>

#include "board/Stage.h"

// Makes one level of a given board size from a seed: a random cover of the open cells
// by short paths (with holes on some boards), then greedy joining of paths end to end
// while the SAT solver still proves the solution unique.
class LevelGenerator {
public:
    struct Options {
        std::int32_t boardSize = 5;
        std::uint64_t seed = 1;
        // Most lines a level may keep (the palette's size).
        int maxLines = 24;
        // Conflict budget of one uniqueness proof; a join whose proof runs over it is
        // refused, which keeps generation deterministic.
        std::int64_t conflictLimit = 20000;
        // Lengths of the paths of the first cover, before splitting and joining.
        int minPiece = 6;
        int maxPiece = 14;
    };

    struct Level {
        Stage stage;
        // Conflicts the solver needs to solve the level from its stars alone.
        std::int64_t effort = 0;
    };

    // Returns a level whose lines are its only solution, or none when no such level
    // with at most maxLines lines came out of the seed's attempts.
    [[nodiscard]] static std::optional<Level> Generate(const Options& options);
};
