#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ScreenshotCheck.h"
#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

// The whole game offscreen: a level is played through the real input path from a script,
// and the screenshots show the board, with the pair colours on the star cells.
TEST(DesktopApp, PlaysALevelOffscreenFromAScript) {
    const fs::path dir = fs::temp_directory_path() / ("qm-app-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);  // keep the player's own preferences out of it
    const std::string level =
        std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_5x5.json";
    const fs::path start = dir / "start.png";
    std::ofstream(dir / "play.txt") << "wait 3.5\nscreenshot " << start.string() << "\nsolve\nwait 0.5\n";

    AppOptions options;
    options.levelFile = level;
    options.input = (dir / "play.txt").string();
    options.screenshot = (dir / "end.png").string();
    options.scale = 2.0F;  // a high-DPI surface: 1440x2560 pixels
    options.virtualClock = true;
    int status = -1;
    engine::LogCapture log;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        status = app.Run();
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(log.Contains("level 1 cleared (3 links)"));
    ASSERT_TRUE(fs::exists(start));
    ASSERT_TRUE(fs::exists(dir / "end.png"));
    for (const auto& problem : CheckBoardShot(start.string(), level, 2.0F)) ADD_FAILURE() << problem;
    // Glows, anti-aliased edges and the turning board are blended, yet the shots are opaque.
    EXPECT_EQ(TranslucentPixels(start.string()), 0);
    EXPECT_EQ(TranslucentPixels((dir / "end.png").string()), 0);
    // The check itself can fail: the shot is not a picture of another level.
    const std::string other =
        std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_10x10.json";
    EXPECT_FALSE(CheckBoardShot(start.string(), other, 2.0F).empty());
    fs::remove_all(dir);
}
