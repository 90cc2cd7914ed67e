#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LatencyStats.h"
#include "LoadPopulation.h"

// Drives the score server with closed-loop clients, one kept-alive connection per
// thread, over the game's wire format, and measures each endpoint.
class LoadDriver {
public:
    struct Scenario {
        std::string name;
        double finishShare = 0.0;  // 0: only get_leaderboard, 1: only finish_tournament
        std::int32_t concurrency = 32;
        double seconds = 10.0;
        double warmupSeconds = 1.0;  // requests in this first stretch are not counted
    };

    struct Figures {
        std::string endpoint;
        std::int64_t ok = 0;
        std::int64_t failed = 0;  // transport errors, HTTP status other than 200, status != 0
        double seconds = 0.0;
        LatencyStats latency;
        std::string firstFailure;
    };

    LoadDriver(std::string host, int port, const LoadPopulation& population, std::int32_t tournamentId);

    // Runs the scenario; one Figures per endpoint that was used. Each finish offers a
    // score better than the player's best so far, so each one is a durable write.
    std::vector<Figures> Run(const Scenario& scenario);

    // Connections opened by the last Run (concurrency when all stayed alive).
    [[nodiscard]] std::int64_t LastConnects() const { return lastConnects_; }

private:
    std::string host_;
    int port_;
    const LoadPopulation& population_;
    std::int32_t tournamentId_;
    std::vector<std::int32_t> bestScore_;  // what each player's best is by now
    std::int64_t lastConnects_ = 0;
};
