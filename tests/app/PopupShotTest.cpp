#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PopupOpener.h"
#include "support/ShotSupport.h"
#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace {

// The game in a real window (Xvfb in CI): a popup opened over the board, then the busy
// indicator shown dimmed above both. QM_SHOT_DIR keeps the pictures.
TEST(Window, APopupOverTheBoardWithTheDimmedIndicatorAboveBoth) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no display";
    const char* keep = std::getenv("QM_SHOT_DIR");
    const fs::path dir = keep != nullptr ? fs::path(keep) : fs::temp_directory_path() / ("qm-popup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", (fs::temp_directory_path() / ("qm-popup-data-" + std::to_string(::getpid()))).c_str(), 1);
    const fs::path plain = dir / "board.png";
    const fs::path popup = dir / "popup-over-board.png";
    const fs::path dimmed = dir / "popup-indicator-over-board.png";
    std::ofstream(dir / "script.txt") << "wait 3.5\nscreenshot " << plain.string() << "\ntap btnTestPopup\nwait 0.2\n"
                                      << "screenshot " << popup.string() << "\ntap btnBusy\nscreenshot "
                                      << dimmed.string() << "\nwait 1.2\n";
    AppOptions options;
    options.window = true;
    options.levelFile = std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_10x10.json";
    options.input = (dir / "script.txt").string();
    options.virtualClock = true;
    engine::LogCapture log;
    int status = -1;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        app.onWorldReady = [](engine::World& world) { AddPopupOpener(world); };
        status = app.Run();
    }
    std::string lines;
    for (const auto& line : log.lines()) lines += line + "\n";
    ASSERT_EQ(status, 0) << lines;
    const shotsupport::Picture board(plain);
    const shotsupport::Picture over(popup);
    const shotsupport::Picture shot(dimmed);
    ASSERT_TRUE(board.Loaded());
    ASSERT_TRUE(over.Loaded());
    ASSERT_TRUE(shot.Loaded());
    ASSERT_EQ(shot.Width(), 720);
    // The star at the board's lower left corner, outside the popup: darkened by the popup's backdrop,
    // then again by the indicator.
    const int bare = board.Brightness(-270.0F, -282.0F);
    EXPECT_LT(over.Brightness(-270.0F, -282.0F), bare * 2 / 3);
    EXPECT_LT(shot.Brightness(-270.0F, -282.0F), over.Brightness(-270.0F, -282.0F));
    // The popup's frame near its top edge (its yellow rim): bright in the popup shot,
    // dimmed under the indicator but still there.
    const int rim = over.Brightness(0.0F, 246.0F);
    EXPECT_GT(rim, 120);
    EXPECT_LT(shot.Brightness(0.0F, 246.0F), rim);
    EXPECT_GT(shot.Brightness(0.0F, 246.0F), rim / 2);
    if (keep == nullptr) fs::remove_all(dir);
}

}  // namespace
