/*
 * Moves an accepted answer into the held state in a fixed order: tournament, profile, refresh
 * period, then success. Parts the answer lacks keep their held values.
 */
#include "tournament/TournamentApply.h"

namespace tournament {

bool ApplyJoinAnswer(const TournamentAnswer& answer, JoinTargets targets, const JoinHooks& hooks) {
    if (!answer.Accepted()) {
        return false;
    }
    if (auto data = answer.ReadTournamentData("tournament_data")) {
        // The record is stored before its hook runs, because the hook reads the held record and
        // not the answer.
        targets.tournamentData = std::move(*data);
        if (hooks.afterTournamentData) {
            hooks.afterTournamentData();
        }
    }
    if (auto user = answer.ReadTournamentUser("user_data")) {
        targets.userData = std::move(*user);
        if (hooks.afterUserData) {
            hooks.afterUserData();
        }
    }
    // The result is ignored on purpose: without a readable number the previous period stays.
    answer.ReadNumber("refresh_time", targets.refreshTime);
    // The held record decides, not the answer: an earlier join may have left one.
    if (!targets.tournamentData) {
        return false;
    }
    if (hooks.onSuccess) {
        hooks.onSuccess();
    }
    return true;
}

void ApplyBestScoreAndRank(const TournamentAnswer& answer, TournamentUser& user) {
    answer.ReadNumber("best_score", user.score);
    answer.ReadNumber("rank", user.rank);
}

}  // namespace tournament
