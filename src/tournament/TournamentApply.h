#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "player/TournamentRecords.h"
#include "tournament/TournamentAnswer.h"

namespace tournament {

// The held tournament state a join answer changes (the fields of the game's state).
struct JoinTargets {
    std::optional<TournamentData>& tournamentData;
    std::optional<TournamentUser>& userData;
    std::int32_t& refreshTime;
};

// Steps the join handler runs at fixed points of the parse; each may be empty.
struct JoinHooks {
    std::function<void()> afterTournamentData;  // the reward check, right after the record is replaced
    std::function<void()> afterUserData;        // refresh of the rank labels
    std::function<void()> onSuccess;            // restart of the time-left ticker
};

// Applies a join answer: when accepted, "tournament_data" replaces the held
// tournament (then afterTournamentData), "user_data" replaces the profile (then
// afterUserData), a numeric "refresh_time" replaces the refresh period. Returns true
// (after onSuccess) when a tournament record is held afterwards, false otherwise;
// what was applied stays applied. Not accepted: nothing changes, false.
bool ApplyJoinAnswer(const TournamentAnswer& answer, JoinTargets targets, const JoinHooks& hooks = {});

// Applies "best_score" to `user.score` and then "rank" to `user.rank`, each by the
// number reader (absent or unreadable members leave the field as it is).
void ApplyBestScoreAndRank(const TournamentAnswer& answer, TournamentUser& user);

}  // namespace tournament
