/*
 * Checks signing in to the platform's games service and what is reported to it, with a scripted
 * service in its place. The manager signs in by itself at the start unless a stored preference
 * says an earlier try failed; then only the leaderboard button asks again, and a success there
 * clears the preference. Scores and achievements go out only while signed in.
 */
#include "services/GameCenterManager.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "player/Define.h"
#include "player/PrefKeys.h"
#include "services/AdsManager.h"
#include "services/ServicesFixture.h"

namespace {

using servicestest::ServicesFixture;

class GameCenterManagerTest : public ServicesFixture {
protected:
    // One frame lets the manager make its automatic sign-in attempt.
    GameCenterManager* Started() {
        GameCenterManager* m = GameCenterManager::Instance();
        world().RunFrames(1);
        return m;
    }
    // A new process: a fresh world, the same stored preferences.
    void Restart() {
        world().Reset();
        // The new service object starts its counters at zero, so signInCount covers only the
        // current start.
        games = platform::ScriptedGamesService();
        Install();
    }
};

TEST_F(GameCenterManagerTest, FailedAutomaticSignInIsRememberedUntilTheButtonSignsIn) {
    games.ScriptSignIn(false);
    Started();
    EXPECT_EQ(games.signInCount(), 1);
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::GameCenterFail, 0), 1);
    // Signing in can take the player out of the app, so the return from it must not trigger a
    // focus ad.
    EXPECT_TRUE(AdsManager::Instance()->isPauseAdsProtected);

    Restart();
    Started();
    EXPECT_TRUE(games.activated());
    // The service is still activated, but the stored failure keeps the player from being asked at
    // every start.
    EXPECT_EQ(games.signInCount(), 0);

    // The button asks again; a failure there only logs.
    games.ScriptSignIn(false);
    engine::LogCapture log;
    GameCenterManager::Instance()->ShowLeaderBoard();
    EXPECT_TRUE(log.Contains("Social not authenticated"));
    EXPECT_TRUE(log.Contains("Failed to authenticate"));
    EXPECT_EQ(games.leaderboardShown(), 0);
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::GameCenterFail, 0), 1);

    Restart();
    games.ScriptSignIn(true);
    Started();
    EXPECT_EQ(games.signInCount(), 0);
    GameCenterManager::Instance()->ShowLeaderBoard();
    EXPECT_EQ(games.leaderboardShown(), 1);
    // The fallback of 1 makes sure the 0 was really written and is not just a missing entry.
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::GameCenterFail, 1), 0);

    // The next start signs in by itself again.
    Restart();
    games.ScriptSignIn(true);
    Started();
    EXPECT_EQ(games.signInCount(), 1);
    EXPECT_TRUE(GameCenterManager::Instance()->IsSignedIn());
}

TEST_F(GameCenterManagerTest, ReportsOnlyWhenSignedInAndOnlyHundredthLevels) {
    // The sign-in stays open until AnswerSignIn, so the first two reports meet a manager that is
    // not signed in. They are dropped, not sent later: only the six scores of the loop arrive.
    games.holdSignIn = true;
    GameCenterManager* m = Started();
    m->ReportLeaderboardLevel(300);
    m->ReportLevelAchievement(300);
    EXPECT_TRUE(games.scores().empty());
    EXPECT_TRUE(games.progress().empty());
    games.AnswerSignIn(true);

    // Every level goes to the leaderboard, even 0. Achievements exist for the hundreds from 100 to
    // 2300, so 300 and 2300 unlock one, while 301, 99, 0 and 2400 do not.
    for (const std::int32_t level : {300, 301, 2300, 99, 0, 2400}) {
        m->ReportLeaderboardLevel(level);
        m->ReportLevelAchievement(level);
    }
    ASSERT_EQ(games.scores().size(), 6U);
    EXPECT_EQ(games.scores()[0].score, 300);
    EXPECT_EQ(games.scores()[0].leaderboard, Define::LEADER_BOARD_LEVEL);
    ASSERT_EQ(games.progress().size(), 2U);
    EXPECT_EQ(games.progress()[0].achievement, Define::ACHIEVEMENT_LEVEL_300);
    EXPECT_EQ(games.progress()[0].percent, 100.0);
    EXPECT_EQ(games.progress()[1].achievement, Define::ACHIEVEMENT_LEVEL_2300);
}

TEST_F(GameCenterManagerTest, LeaderboardButtonProtectsTheReturnFromAnAd) {
    games.ScriptSignIn(true);
    GameCenterManager* m = Started();
    // The automatic sign-in has already set the flag, so it is cleared to show that the button
    // sets it too.
    AdsManager::Instance()->isPauseAdsProtected = false;
    m->ShowLeaderBoard();
    EXPECT_TRUE(AdsManager::Instance()->isPauseAdsProtected);
    EXPECT_EQ(games.leaderboardShown(), 1);
}

}  // namespace
