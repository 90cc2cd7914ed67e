/*
 * Runs the built game through the shell and judges it from outside, by exit status, log and
 * screenshots. Each test writes an input script into a temporary folder named after its process
 * id, waits for the program to exit, then reads the files it left there. One test plays in a
 * window and needs a display; the other runs headless at two scales. The folder is removed as the
 * last step, so a failed ASSERT leaves the log and any pictures behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScreenshotCheck.h"

namespace fs = std::filesystem;

// The real game in a real window (Xvfb in CI): a level played through injected pointer
// events, then the screenshot and the log are checked.
TEST(Window, PlaysALevelThroughInjectedPointerEvents) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no display";
    const fs::path dir = fs::temp_directory_path() / ("qm-window-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string level =
        std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_5x5.json";
    const fs::path start = dir / "start.png";
    // The first picture is taken before solve, so it shows the unsolved board. The temporary
    // stream closes at the end of this statement, so the script is complete before the game reads
    // it.
    std::ofstream(dir / "play.txt") << "wait 3.5\nscreenshot " << start.string() << "\nsolve\nwait 0.5\n";
    // QM_QUILLMERE is joined to the literal before it, so it must itself be a string literal.
    // XDG_DATA_HOME points into the test's own folder, away from the user's data.
    const std::string command = "XDG_DATA_HOME=" + dir.string() + " " QM_QUILLMERE +
                                std::string(" --window") + " --level-file " + level + " --input " +
                                (dir / "play.txt").string() + " --screenshot " + (dir / "end.png").string() +
                                " > " + (dir / "log.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream log;
    log << std::ifstream(dir / "log.txt").rdbuf();
    ASSERT_EQ(status, 0) << log.str();
    // A zero exit status alone would not show that the level was solved; this log line does.
    EXPECT_NE(log.str().find("level 1 cleared (3 links)"), std::string::npos) << log.str();
    ASSERT_TRUE(fs::exists(start)) << log.str();
    for (const auto& problem : CheckBoardShot(start.string(), level, 1.0F)) ADD_FAILURE() << problem;
    EXPECT_EQ(TranslucentPixels(start.string()), 0);
    EXPECT_EQ(TranslucentPixels((dir / "end.png").string()), 0);
    fs::remove_all(dir);
}

// The real program's offscreen shots (what the picture tests and the docs pictures use):
// at rest, during the intro turn and during the finish, at 1x and 2x, every pixel opaque.
TEST(Screenshot, TheRealProgramsOffscreenShotsAreOpaque) {
    const fs::path dir = fs::temp_directory_path() / ("qm-opaque-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // One script serves both scales, since the scale is passed on the command line.
    std::ofstream(dir / "play.txt") << "wait 2.0\nframes 12\nscreenshot " << (dir / "turn.png").string()
                                    << "\nwait 1.5\nscreenshot " << (dir / "rest.png").string()
                                    << "\nsolve\nframes 22\nscreenshot " << (dir / "finish.png").string() << "\n";
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        const std::string command = std::string(QM_QUILLMERE) + " --headless --level 3 --scale " + scale +
                                    " --input " + (dir / "play.txt").string() + " > " +
                                    (dir / "log.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        std::stringstream log;
        log << std::ifstream(dir / "log.txt").rdbuf();
        ASSERT_EQ(status, 0) << log.str();
        for (const char* shot : {"turn.png", "rest.png", "finish.png"}) {
            EXPECT_EQ(TranslucentPixels((dir / shot).string()), 0) << shot;
            // Removed before the next scale runs, so a picture left from scale 1 cannot stand in
            // for one that scale 2 did not write.
            fs::remove(dir / shot);
        }
    }
    fs::remove_all(dir);
}
