/*
 * Checks how remote settings reach the config manager's public fields, using a scripted remote
 * service. Init fetches once, copies the usable values over the defaults, reports success or
 * failure through its callback and, after a success, listens for later pushes. The tests cover
 * both ways in, and the answers that must leave fields alone: no network, no JSON object, a wrong
 * type, a number out of range, or a manager that is already gone.
 */
#include "services/ConfigManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/Log.h"
#include "services/ServicesFixture.h"

namespace {

using servicestest::ServicesFixture;

class ConfigManagerTest : public ServicesFixture {
protected:
    // An empty result means the callback did not run, which differs from a false. The callback
    // writes to a local variable, so this helper suits only answers that arrive before Init
    // returns.
    std::optional<bool> Init() {
        std::optional<bool> applied;
        ConfigManager::Instance()->Init([&applied](bool ok) { applied = ok; });
        return applied;
    }
};

// These are the values the game runs on without any remote answer; a changed default has to be
// changed here too.
void ExpectDefaults(const ConfigManager& c) {
    EXPECT_EQ(c.ADS_LAUNCH_TIME_LIMIT, 0);
    EXPECT_EQ(c.ADS_TIME_LIMIT, 0);
    EXPECT_EQ(c.ADS_PLAY_COUNT_LIMIT, 2);
    EXPECT_TRUE(c.ADS_BANNER_ENABLED);
    EXPECT_TRUE(c.ADS_GAME_INTERSTITIAL_ENABLED);
    EXPECT_TRUE(c.ADS_TOURNAMENT_INTERSTITIAL_ENABLED);
    EXPECT_TRUE(c.ADS_FOCUS_INTERSTITIAL_ENABLED);
    EXPECT_EQ(c.TUTORIAL_ADS_FREE_LEVEL, 5);
    EXPECT_EQ(c.REVIEW_POPUP_ID, 1);
    EXPECT_EQ(c.REVIEW_POPUP_LEVEL, 20);
}

TEST_F(ConfigManagerTest, OfflineKeepsEveryDefaultAndRegistersNoListener) {
    remote.ScriptFetchFailure("offline");
    engine::LogCapture log;
    EXPECT_EQ(Init(), false);
    ExpectDefaults(*ConfigManager::Instance());
    // A listener is added only after a successful fetch, so a failed start gets no pushes.
    EXPECT_FALSE(remote.hasListener());
    EXPECT_TRUE(log.Contains("Remote config fetch completed: Failure (offline)"));
    // The defaults were handed to the service, so its values match the fields.
    EXPECT_EQ(remote.GetValue("ADS_PLAY_COUNT_LIMIT").intValue, 2);
    // Cached values may be up to three hours old, which is 10800 seconds.
    EXPECT_EQ(remote.lastMaxCacheAge(), 3 * 3600);
}

TEST_F(ConfigManagerTest, FetchAppliesRemoteValuesAndPushesApplyLater) {
    remote.ScriptFetch(R"({"ADS_PLAY_COUNT_LIMIT":0,"ADS_BANNER_ENABLED":false,"REVIEW_POPUP_LEVEL":40})");
    EXPECT_EQ(Init(), true);
    ConfigManager* c = ConfigManager::Instance();
    EXPECT_EQ(c->ADS_PLAY_COUNT_LIMIT, 0);
    EXPECT_FALSE(c->ADS_BANNER_ENABLED);
    EXPECT_EQ(c->REVIEW_POPUP_LEVEL, 40);
    EXPECT_EQ(c->TUTORIAL_ADS_FREE_LEVEL, 5);  // not in the answer: the default
    ASSERT_TRUE(remote.hasListener());

    engine::LogCapture log;
    // The push repeats two values unchanged, so only the play count, going from 0 to 3, is named
    // as updated.
    const auto keys =
        remote.PushUpdate(R"({"ADS_PLAY_COUNT_LIMIT":3,"ADS_BANNER_ENABLED":false,"REVIEW_POPUP_LEVEL":40})");
    EXPECT_EQ(keys, std::vector<std::string>{"ADS_PLAY_COUNT_LIMIT"});
    EXPECT_EQ(c->ADS_PLAY_COUNT_LIMIT, 3);
    EXPECT_TRUE(log.Contains("Updated keys: ADS_PLAY_COUNT_LIMIT"));

    // An error on the stream is logged and leaves the values applied before in place.
    remote.PushError("ConfigUpdateStreamError");
    EXPECT_TRUE(log.Contains("Error occurred while listening: ConfigUpdateStreamError"));
    EXPECT_EQ(c->ADS_PLAY_COUNT_LIMIT, 3);
}

TEST_F(ConfigManagerTest, AnswerThatIsNotAJsonObjectKeepsTheDefaultsWithOneLine) {
    for (const std::string answer : {"<html>502</html>", "[1,2]", ""}) {
        SCOPED_TRACE(answer);
        world().Reset();
        // A new service object drops the script of the round before, and Install then hooks it up
        // to the fresh world.
        remote = platform::ScriptedRemoteConfig();
        Install();
        remote.ScriptFetch(answer);
        engine::LogCapture log;
        EXPECT_EQ(Init(), false);
        ExpectDefaults(*ConfigManager::Instance());
        // Exactly one line: a broken answer must not log once per setting.
        EXPECT_EQ(log.lines().size(), 1U);
    }
}

TEST_F(ConfigManagerTest, WrongTypesAndOutOfRangeValuesKeepTheCurrentValue) {
    // 4294967301 is 2^32 + 5: taking its low 32 bits would make it 5.
    remote.ScriptFetch(R"({"ADS_PLAY_COUNT_LIMIT":4294967301,"TUTORIAL_ADS_FREE_LEVEL":"9",
        "ADS_BANNER_ENABLED":1,"ADS_TIME_LIMIT":-2147483649,"REVIEW_POPUP_ID":1.5,
        "ADS_LAUNCH_TIME_LIMIT":1e40,"REVIEW_POPUP_LEVEL":30,"ADS_FOCUS_INTERSTITIAL_ENABLED":false,
        "ADS_GAME_INTERSTITIAL_ENABLED":null})");
    engine::LogCapture log;
    // Init still reports true, because each value is judged alone and a bad one does not reject
    // the whole answer.
    EXPECT_EQ(Init(), true);
    ConfigManager* c = ConfigManager::Instance();
    EXPECT_EQ(c->ADS_PLAY_COUNT_LIMIT, 2);
    EXPECT_EQ(c->TUTORIAL_ADS_FREE_LEVEL, 5);
    EXPECT_TRUE(c->ADS_BANNER_ENABLED);
    // -2147483649 is one below the smallest int32, so the field keeps its 0.
    EXPECT_EQ(c->ADS_TIME_LIMIT, 0);
    EXPECT_EQ(c->REVIEW_POPUP_ID, 1);
    EXPECT_EQ(c->ADS_LAUNCH_TIME_LIMIT, 0);
    EXPECT_TRUE(c->ADS_GAME_INTERSTITIAL_ENABLED);
    // The sound values of the same answer apply.
    EXPECT_EQ(c->REVIEW_POPUP_LEVEL, 30);
    EXPECT_FALSE(c->ADS_FOCUS_INTERSTITIAL_ENABLED);
    // All refused keys share one log line, so the count must end at 1 and that line must name each
    // key with its value and the reason.
    int refusals = 0;
    for (const auto& line : log.lines()) {
        if (line.find("kept the current value") != std::string::npos) {
            ++refusals;
            EXPECT_NE(line.find("ADS_PLAY_COUNT_LIMIT = 4294967301 (out of range)"), std::string::npos) << line;
            EXPECT_NE(line.find("TUTORIAL_ADS_FREE_LEVEL = \"9\" (not an integer)"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(refusals, 1);

    // The limits of int32 themselves are fine.
    remote.PushUpdate(R"({"ADS_TIME_LIMIT":2147483647,"ADS_PLAY_COUNT_LIMIT":-2147483648})");
    EXPECT_EQ(c->ADS_TIME_LIMIT, 2147483647);
    EXPECT_EQ(c->ADS_PLAY_COUNT_LIMIT, -2147483648);
}

TEST_F(ConfigManagerTest, ResultsArrivingAfterTheManagerIsGoneAreDropped) {
    // Holding keeps the answers back until Release, which leaves time to destroy the manager while
    // its fetch is still under way.
    remote.SetHolding(true);
    remote.ScriptFetch(R"({"ADS_PLAY_COUNT_LIMIT":7})");
    std::optional<bool> applied;
    ConfigManager::Instance()->Init([&applied](bool ok) { applied = ok; });
    ConfigManager::Instance()->node()->DestroyImmediate();
    // Release is repeated until nothing is held, so a step that only follows from an earlier
    // answer gets its turn as well.
    while (remote.Release()) {
    }
    // Neither the callback nor the listener may come to life after the node is destroyed.
    EXPECT_FALSE(applied.has_value());
    EXPECT_FALSE(remote.hasListener());
}

}  // namespace
