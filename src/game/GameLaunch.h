#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "board/Stage.h"

// How the game screen starts, set by the program before the game scene loads: on the
// door (level 0), or straight into one level (--level N), or on a level file played
// again and again (--level-file), or in the tournament lobby (--mode tournament).
struct GameLaunch {
    std::int32_t level = 0;
    std::optional<Stage> fixedStage;
    // Opens the tournament lobby at start (through the door and the map's tournament button).
    bool tournament = false;
    // Ends the program: the back key on the closed door when no exit popup can ask.
    std::function<void()> quit;

    [[nodiscard]] static GameLaunch& Current() {
        static GameLaunch launch;
        return launch;
    }
};
