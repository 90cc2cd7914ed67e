#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The running tournament, as the score server describes it. Plain value holder; a
// received record always replaces the held one whole.
struct TournamentData {
    std::int32_t tournamentId = 0;
    std::vector<std::int32_t> roundDatas;  // level numbers of the five rounds
    std::int32_t tournamentTimeLeft = 0;   // seconds, as of the answer
    std::int32_t rewardId = 0;             // > 0 while a reward is unclaimed
    std::int32_t rewardRank = 0;

    bool operator==(const TournamentData&) const = default;
};

// A player's tournament profile; also one leaderboard row.
struct TournamentUser {
    std::int32_t userId = 0;
    std::int32_t rank = 0;   // 1 is best; 0 or less: no result yet
    std::int32_t score = 0;  // hundredths of a second, smaller is better
    std::string name;
    std::string country;
    std::int32_t avatar = 0;  // 1 to 30

    bool operator==(const TournamentUser&) const = default;
};
