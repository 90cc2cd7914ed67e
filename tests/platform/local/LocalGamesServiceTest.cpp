/*
 * Checks that a player profile kept in a JSON file outlives the service object, and that the
 * leaderboard screen receives that profile. A restart is played by destroying one service and
 * building another on the same file. Scores are accepted only after Authenticate, whose callback
 * has already run when the call returns.
 */
#include "platform/local/LocalGamesService.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/TempDir.h"

namespace {

TEST(LocalGamesService, ProfileSurvivesARestartWithBestScoresAndUnlocks) {
    platform::testing::TempDir dir;
    const auto file = dir / "games-profile.json";
    std::string id;
    {
        platform::LocalGamesService service(file, "ada", {});
        service.Activate();
        EXPECT_FALSE(service.IsAuthenticated());
        // Starts as true so that the later false proves the callback ran; a callback that was
        // never called would leave it true.
        bool reported = true;
        service.ReportScore(300, "board", [&](bool ok) { reported = ok; });
        EXPECT_FALSE(reported);  // not signed in: dropped
        // An empty optional tells a callback that never came from one that answered false.
        std::optional<bool> signedIn;
        service.Authenticate([&](bool ok) { signedIn = ok; });
        EXPECT_EQ(signedIn, true);
        id = service.UserId();
        EXPECT_EQ(service.UserName(), "ada");
        service.ReportScore(300, "board", {});
        service.ReportScore(120, "board", {});  // a replayed old level does not lower the best
        service.ReportProgress("ach300", 100.0, {});
        // Partial progress is stored as given, and 40.0 is read back after the restart.
        service.ReportProgress("ach400", 40.0, {});
    }
    // The stored profile wins over the name passed in here: id and name are still those of the
    // first run.
    platform::LocalGamesService again(file, "someone else", {});
    again.Activate();
    again.Authenticate({});
    EXPECT_EQ(again.UserId(), id);
    EXPECT_EQ(again.UserName(), "ada");
    EXPECT_EQ(again.profile().bestScores.at("board"), 300);
    EXPECT_EQ(again.profile().achievements.at("ach300"), 100.0);
    EXPECT_EQ(again.profile().achievements.at("ach400"), 40.0);
}

TEST(LocalGamesService, LeaderboardScreenGetsTheProfile) {
    platform::testing::TempDir dir;
    int opened = 0;
    // Adds 1 only if the profile carries the right name, so opened == 1 proves one call with the
    // right data.
    platform::LocalGamesService service(dir / "p.json", "ada",
                                        [&](const platform::LocalGamesProfile& p) { opened += p.playerName == "ada"; });
    service.Authenticate({});
    service.ShowLeaderboardUI();
    EXPECT_EQ(opened, 1);
}

}  // namespace
