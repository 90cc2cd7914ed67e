/*
 * Runs the desktop program from a written input script, once per combination of stored progress
 * and pixel scale, and judges it from outside. Progress goes into the preferences when the world
 * is ready, the script takes two pictures and taps a level, and a listener catches the level
 * number raised. The checks come after the program object is gone, using the exit status, the
 * caught number and the saved pictures.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "game/StageButton.h"
#include "player/PrefKeys.h"

namespace fs = std::filesystem;

namespace {

struct Shot {
    std::int32_t lastStage;
    float scale;
};

class MapShot : public ::testing::TestWithParam<Shot> {};

// Bright pixels in a picture: a blank or black shot has none.
int BrightPixels(const fs::path& png) {
    // An unreadable picture gives -1, which fails the caller's limit of 100 just as a dark one
    // does.
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (loaded == nullptr) return -1;
    // Four bytes per pixel are guaranteed from here on, which the x * 4 indexing below relies on.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    int bright = 0;
    for (int y = 0; y < s->h; y += 4) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        // Samples every fourth pixel of every fourth row. The three colour bytes must sum to more
        // than 450 of 765, an average above 150.
        for (int x = 0; x < s->w; x += 4) bright += (row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]) > 450;
    }
    SDL_FreeSurface(s);
    return bright;
}

// The real program: the door with the stored progress, the door button, the map scrolled
// to the current level, and that level's button pressed through the driver.
// QM_SHOT_DIR keeps the pictures (docs/screenshots).
TEST_P(MapShot, DoorAndMapThroughTheirButtons) {
    const Shot shot = GetParam();
    const char* keep = std::getenv("QM_SHOT_DIR");
    const fs::path dir = keep != nullptr ? fs::path(keep) : fs::temp_directory_path() / ("qm-map-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", (fs::temp_directory_path() / ("qm-map-data-" + std::to_string(::getpid()))).c_str(), 1);
    const std::string suffix = std::to_string(shot.lastStage) + (shot.scale > 1.0F ? "_2x" : "") + ".png";
    const fs::path door = dir / ("door_" + suffix);
    const fs::path map = dir / ("map_" + suffix);
    // Progress 0 picks level 1 and 250 picks 251; at 2300 no level follows, so the last one is
    // pressed again.
    const std::int32_t pick = shot.lastStage >= 2300 ? 2300 : shot.lastStage + 1;
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the program starts.
    std::ofstream(dir / "map-script.txt") << "wait 3\nscreenshot " << door.string() << "\ntap btnDoorOpen\nwait 1\n"
                                          << "screenshot " << map.string() << "\ntap StageButton:" << pick
                                          << "\nstate\n";
    AppOptions options;
    options.screenshot = (dir / "map-last.png").string();
    options.scale = shot.scale;
    options.input = (dir / "map-script.txt").string();
    options.virtualClock = true;
    engine::LogCapture log;
    int status = -1;
    std::int32_t clicked = 0;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        app.onWorldReady = [&shot](engine::World& world) { world.prefs->SetInt(PrefKeys::LastStage, shot.lastStage); };
        const auto id = StageButton::OnStageClicked.Add([&clicked](std::int32_t level) { clicked = level; });
        status = app.Run();
        // The event is static and the listener refers to a local, so it must be removed before
        // this test returns.
        StageButton::OnStageClicked.Remove(id);
    }
    std::string lines;
    for (const auto& line : log.lines()) lines += line + "\n";
    // A failed run stops here, leaving the script and last picture in place for inspection.
    ASSERT_EQ(status, 0) << lines;
    EXPECT_EQ(clicked, pick) << lines;
    EXPECT_GT(BrightPixels(door), 100);
    EXPECT_GT(BrightPixels(map), 100);
    fs::remove(dir / "map-script.txt");
    fs::remove(dir / "map-last.png");
}

INSTANTIATE_TEST_SUITE_P(Progress, MapShot,
                         ::testing::Values(Shot{0, 1.0F}, Shot{250, 1.0F}, Shot{2300, 1.0F}, Shot{0, 2.0F},
                                           Shot{250, 2.0F}, Shot{2300, 2.0F}));

}  // namespace
