// Score-server answers: any bytes must go through the acceptance test, the number
// reader and the record readers without crashing, and a refused answer must leave the
// held state exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tournament/TournamentAnswer.h"
#include "tournament/TournamentApply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto answer = tournament::TournamentAnswer::Parse(text);

    std::int32_t number = 0;
    for (const char* member : {"refresh_time", "best_score", "rank", "leaderboardMax"}) {
        (void)answer.ReadNumber(member, number);
    }
    (void)answer.ReadUserList("leaderboard");

    const TournamentData heldData{7, {1, 2, 3, 4, 5}, 100, 0, 0};
    const TournamentUser heldUser{9, 3, 6000, "held", "de", 4};
    std::optional<TournamentData> tournamentData = heldData;
    std::optional<TournamentUser> userData = heldUser;
    std::int32_t refreshTime = 100000;
    const bool joined = tournament::ApplyJoinAnswer(answer, {tournamentData, userData, refreshTime});
    if (!answer.Accepted() &&
        (joined || tournamentData != heldData || userData != heldUser || refreshTime != 100000)) {
        std::abort();
    }
    if (answer.Accepted() && !joined) {
        std::abort();  // a record was held before, so an accepted join always succeeds
    }
    TournamentUser user = heldUser;
    tournament::ApplyBestScoreAndRank(answer, user);
    return 0;
}
