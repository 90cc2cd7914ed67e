// The start-up of the whole game, headless: the splash, then the game scene with the
// house banner, and the games-service screen the G key opens and the back key closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace {

bool Has(const nlohmann::json& list, const char* name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(StartupRun, SplashThenTheGameSceneWithTheBannerAndTheGamesScreen) {
    const fs::path script = fs::temp_directory_path() / ("qm-startup-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(script) << "wait 0.5\nstate\nwait 2.5\nstate\nkey games\nwait 0.2\nstate\nkey back\nwait 0.2\nstate\n";
    AppOptions options;
    options.headless = true;
    options.virtualClock = true;
    options.seed = 1;
    options.input = script.string();
    engine::LogCapture log;
    testing::internal::CaptureStdout();
    int status = -1;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        status = app.Run();
    }
    std::vector<nlohmann::json> states;
    std::istringstream out(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(out, line);) states.push_back(nlohmann::json::parse(line));
    fs::remove(script);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(states.size(), 4U);
    EXPECT_EQ(states[0]["scene"], "Scene_Splash");
    EXPECT_EQ(states[0]["labels"]["txtTitle"], "<color=#ffea78>Quillmere</color>");
    EXPECT_EQ(states[1]["scene"], "Scene_Game");
    EXPECT_TRUE(Has(states[1]["visible"], "panelBanner"));
    EXPECT_TRUE(Has(states[2]["visible"], "panelGames"));
    EXPECT_EQ(states[2]["labels"]["txtAchievements"], "Achievements: 0 of 23 unlocked");
    EXPECT_FALSE(Has(states[3]["visible"], "panelGames"));
    // Offline (no score server in a headless run): the defaults, one line, no popup.
    EXPECT_TRUE(log.Contains("Remote config fetch completed: Failure"));
    EXPECT_EQ(states[1]["popups"], nlohmann::json::array());
    EXPECT_TRUE(log.Contains("NotificationManager Loaded"));
}

// Started in the tournament with no score server: the door opens onto the map and the
// tournament button's offline answer, the network popup, shows; no level is played.
TEST(StartupRun, TournamentModeOfflineOpensTheMapAndTheNetworkPopup) {
    const fs::path script = fs::temp_directory_path() / ("qm-tmode-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(script) << "wait 4\nstate\n";
    AppOptions options;
    options.headless = true;
    options.virtualClock = true;
    options.seed = 1;
    options.tournament = true;
    options.input = script.string();
    engine::LogCapture log;
    testing::internal::CaptureStdout();
    int status = -1;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        status = app.Run();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    fs::remove(script);
    ASSERT_EQ(status, 0);
    const nlohmann::json state = nlohmann::json::parse(out.substr(0, out.find('\n')));
    EXPECT_EQ(state["scene"], "Scene_Game");
    EXPECT_EQ(state["doorOpen"], true);
    EXPECT_EQ(state["mode"], "LevelMap");
    EXPECT_EQ(state["popups"], nlohmann::json::array({"POPUP_INTERNET"}));
    EXPECT_FALSE(Has(state["visible"], "btnTournamentPlay"));
    EXPECT_TRUE(log.Contains("started in the tournament"));
}

}  // namespace
