#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// What the tournament rules read: lengths, levels, pages, rewards and score checks.
// The program's settings (app/ServerSettings) hold these among the rest and fill them
// from the settings file; the service layer sees only this part.
struct TournamentSettings {
    std::int32_t tournamentSeconds = 86400;  // length of one tournament
    std::int32_t levelMin = 1;               // shipped levels the rounds may use
    std::int32_t levelMax = 2300;
    // Per-round difficulty bands [first, last] of level numbers, one per round (five).
    std::vector<std::pair<std::int32_t, std::int32_t>> roundBands = {
        {1, 460}, {461, 920}, {921, 1380}, {1381, 1840}, {1841, 2300}};
    std::int32_t refreshTime = 60;  // "refresh_time" sent at join, seconds
    std::int32_t leaderboardPageSize = 50;
    std::int32_t rewardRanks = 3;  // ranks 1..N of an ended tournament get a reward

    // Score checks (hundredths of a second).
    std::int32_t scoreFloorPerRound = 100;  // fastest believable round
    std::int32_t scoreSlackSeconds = 10;    // clock slack for the time-since-join check
    std::int32_t graceSeconds = 600;        // scores accepted this long after the end

    std::int32_t rebuildBatch = 50000;  // rows per batch when rebuilding ranks at start
};
