#pragma once

#include <cstdint>

// Where an interstitial is asked for.
enum class Placement : std::int32_t {
    None = 0,
    Game = 1,        // a classic level cleared, a tournament round left early
    Tournament = 2,  // the tournament result closed
    Focus = 3,       // the player came back to the app
};
