/*
 * Runs the splash scene from loading to the switch into the game scene and checks what start-up
 * leaves behind: the managers' log order, the launch count, the first-open date, the user
 * properties and the notice about unsaved progress. Each launch goes through one helper that
 * resets the world, installs the scripted services again, fixes the answer of the dependency
 * check, loads the splash and runs frames. Stored preferences outlive that reset, which is how a
 * second launch sees the first. Between launches the tests move the clock or change the country or
 * the store, then compare the recorded analytics and the preferences.
 */
#include "services/SplashScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "player/PrefKeys.h"
#include "services/ServicesFixture.h"
#include "services/Toast.h"
#include "services/UtcTicks.h"
#include "shell/Localization.h"

namespace {

using servicestest::kMarch10;
using servicestest::ServicesFixture;

// A store that keeps values in memory but cannot reach its file, as a read-only one.
class UnsavableStore final : public platform::PreferenceStore {
public:
    std::int32_t GetInt(std::string_view key, std::int32_t fallback) const override {
        return values_.GetInt(key, fallback);
    }
    void SetInt(std::string_view key, std::int32_t value) override { values_.SetInt(key, value); }
    std::string GetString(std::string_view key, std::string_view fallback) const override {
        return values_.GetString(key, fallback);
    }
    void SetString(std::string_view key, std::string_view value) override { values_.SetString(key, value); }
    bool HasKey(std::string_view key) const override { return values_.HasKey(key); }
    void Flush() override {}
    // Reads and writes still work, so a launch on this store runs through as usual and this answer
    // is what brings up the notice.
    bool CanSaveProgress() const override { return false; }

private:
    platform::MemoryPreferenceStore values_;
};

class SplashSceneTest : public ServicesFixture {
protected:
    SplashSceneTest() {
        // The game scene's own controller lives above the services; a bare scene stands in.
        game.resources.memory.Put("Scenes/Scene_Game", R"({"name": "Scene_Game"})");
    }

    // One process start: a fresh world on the same stored preferences, the splash scene
    // loaded and `seconds` of frames run.
    void Launch(double seconds, std::string status = "Available") {
        // The order matters: the reset drops the installed services, so they go in again before
        // the dependency check is replaced, and all of it stands before the splash loads.
        world().Reset();
        Install();
        // The status is copied into the callback, which can outlive this call's parameter. It
        // answers at once, so no frames are spent waiting for the check.
        PlatformServices::Installed().dependencyCheck = [status](std::function<void(std::string)> done) {
            done(status);
        };
        // Drops what earlier launches recorded: a property that is absent afterwards was not sent
        // by this launch.
        analytics.Clear();
        ASSERT_NE(world().LoadScene(SplashScene::kSceneEntry), nullptr);
        world().RunFor(seconds);
    }

    // The name of the first root that belongs to the current scene. Roots that survive a switch
    // are skipped, and so is an old scene that is already marked for destruction. Empty when there
    // is none.
    [[nodiscard]] std::string Scene() const {
        for (const engine::Node* root : game.world.roots()) {
            if (!root->survivesSceneSwitch && !root->destroyPending()) return root->name();
        }
        return {};
    }
};

TEST_F(SplashSceneTest, CreatesTheManagersInOrderAndSwitchesAfterTwoSeconds) {
    remote.SetHolding(true);  // the remote config never answers: start-up does not wait for it
    engine::LogCapture log;
    Launch(1.0);
    EXPECT_EQ(Scene(), "Scene_Splash");
    std::vector<std::string> order;
    for (const auto& line : log.lines()) {
        if (line.ends_with(" Loaded") || line.ends_with("Load Begin")) order.push_back(line);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ConfigManager Load Begin", "SpritePool Loaded", "PrefabPool Loaded",
                                               "Indicator Loaded", "MusicManager Loaded", "SFXManager Loaded",
                                               "NotificationManager Loaded"}));
    // 1.0 + 1.2 = 2.2 seconds, just past the switch at two.
    world().RunFor(1.2);
    EXPECT_EQ(Scene(), "Scene_Game");
    // The config began loading but its fetch is still held, so its closing line is absent although
    // the game scene is up.
    EXPECT_FALSE(log.Contains("ConfigManager Loaded"));
    EXPECT_GT(remote.HeldCount(), 0U);
    // The jingle played on the splash.
    bool jingle = false;
    for (const auto& effect : game.audio.Effects()) jingle = jingle || effect.find("Splash") != std::string::npos;
    EXPECT_TRUE(jingle);
}

TEST_F(SplashSceneTest, LaunchesAreCountedAndTheFirstOpenIsSentOnce) {
    Launch(3.0);
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::LaunchCount, 0), 1);
    EXPECT_EQ(analytics.UserProperty("LaunchCount"), "1");
    EXPECT_EQ(analytics.UserProperty("Language"), "English");
    EXPECT_EQ(analytics.UserProperty("Locale"), "US");
    EXPECT_EQ(analytics.UserProperty("FirstOpenDate"), "20260310");
    // The calendar runs with the frames: the first open is within the launch's first second.
    const std::string firstOpen = game.prefs.GetString(PrefKeys::FirstOpen, "");
    EXPECT_GE(std::stoll(firstOpen), UtcTicks::FromUnixMillis(kMarch10));
    EXPECT_LT(std::stoll(firstOpen), UtcTicks::FromUnixMillis(kMarch10 + 1000));

    clock().AdvanceSeconds(86400);
    native.country = "";  // a locale without a country
    Launch(3.0);
    EXPECT_EQ(analytics.UserProperty("LaunchCount"), "2");
    EXPECT_EQ(analytics.UserProperty("Locale"), "");
    // The first open is already stored, so the second launch sends no date and leaves the stored
    // value as it was.
    EXPECT_FALSE(analytics.UserProperty("FirstOpenDate").has_value());
    EXPECT_EQ(game.prefs.GetString(PrefKeys::FirstOpen, ""), firstOpen);
}

TEST_F(SplashSceneTest, AFailedDependencyCheckSendsNothingAndTheNextLaunchWritesTheFirstOpen) {
    engine::LogCapture log;
    Launch(3.0, "UnavailableMissing");
    EXPECT_EQ(Scene(), "Scene_Game");
    EXPECT_TRUE(log.Contains("UnavailableMissing"));
    EXPECT_FALSE(log.Contains("ConfigManager Load Begin"));
    EXPECT_EQ(remote.fetchCount(), 0);
    EXPECT_FALSE(analytics.UserProperty("LaunchCount").has_value());
    EXPECT_EQ(game.prefs.GetString(PrefKeys::FirstOpen, ""), "");

    clock().AdvanceSeconds(2 * 86400);
    Launch(3.0);
    // The failed launch was counted in the preferences although it sent nothing, so this one
    // reports 2.
    EXPECT_EQ(analytics.UserProperty("LaunchCount"), "2");
    // Two days after March 10: the date is that of the first launch that passed the check.
    EXPECT_EQ(analytics.UserProperty("FirstOpenDate"), "20260312");
}

}  // namespace

TEST_F(SplashSceneTest, AStoreThatCannotSaveIsToldOnceInTheGameScene) {
    Launch(3.0);
    EXPECT_EQ(Toast::Current(), "") << "a store that saves says nothing";

    UnsavableStore store;
    game.world.prefs = &store;
    Launch(3.0);
    EXPECT_EQ(Scene(), "Scene_Game");
    const std::string notice = Localization::Term("Progress Not Saved");
    EXPECT_NE(notice, "Progress Not Saved") << "the term is in the table";
    EXPECT_EQ(Toast::Current(), notice);
    world().RunFor(Toast::kSeconds + 0.5);
    EXPECT_EQ(Toast::Current(), "");
    // The same store in the same run does not say it again.
    Launch(3.0);
    EXPECT_EQ(Toast::Current(), "");
    // The local store is destroyed before the fixture's world, so the world gets its own
    // preferences back first.
    game.world.prefs = &game.prefs;
}
