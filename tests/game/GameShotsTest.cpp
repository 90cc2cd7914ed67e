// The game screen's pictures, taken by the real program as a player reaches them: through
// the door and the map into the tutorial (level 1), a level with its buttons and hint
// count after its first line, the same level cleared with its clear time, and a level
// failed by a line drawn the wrong way. In a window (Xvfb) and offscreen at twice the pixels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/HexGrid.h"
#include "board/Stage.h"
#include "board/StageFile.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "player/PrefKeys.h"
#include "support/ShotSupport.h"

namespace fs = std::filesystem;

namespace {

using shotsupport::KeepsShots;
using shotsupport::kPasses;
using shotsupport::Pass;
using shotsupport::Picture;
using shotsupport::RunShots;
using shotsupport::ShotDir;
using shotsupport::ShotRun;

constexpr std::int32_t kCleared = 41;     // levels cleared before: 42 is the current level
constexpr std::int32_t kLevel = 42;       // the level played and cleared
constexpr std::int32_t kFailLevel = 21;   // three lines on 5x5: one drawn across the others fails it

Stage Level(std::int32_t level) {
    std::string error;
    auto stage = StageFile::LoadFile(
        std::string(std::getenv("QM_SOURCE_DIR")) + "/assets/Resources/Stages/stage_" + std::to_string(level) + ".json",
        &error);
    EXPECT_TRUE(stage.has_value()) << error;
    return stage.value_or(Stage{});
}

std::string Draw(const std::vector<std::int32_t>& cells) {
    std::ostringstream script;
    script << "press cell " << cells.front() << "\nframes 2\n";
    for (std::size_t i = 1; i < cells.size(); ++i) script << "move cell " << cells[i] << "\nframes 2\n";
    script << "release cell " << cells.back() << "\nwait 0.5\n";
    return script.str();
}

// A path between the first line's two stars through at least one cell of every other
// line (never through a star or a hidden spot): once it is linked, no line of the level
// is intact any more.
std::vector<std::int32_t> FailingPath(const Stage& stage) {
    const std::int32_t n = stage.boardSize;
    std::vector<int> owner(static_cast<std::size_t>(n * n), -1);
    std::vector<bool> blocked(static_cast<std::size_t>(n * n), false);
    for (std::size_t l = 0; l < stage.lines.size(); ++l) {
        for (std::int32_t c : stage.lines[l].line) owner[static_cast<std::size_t>(c)] = static_cast<int>(l);
        if (l > 0) {
            blocked[static_cast<std::size_t>(stage.lines[l].line.front())] = true;
            blocked[static_cast<std::size_t>(stage.lines[l].line.back())] = true;
        }
    }
    for (std::int32_t c : stage.hiddenSpots) blocked[static_cast<std::size_t>(c)] = true;
    const std::int32_t from = stage.lines[0].line.front();
    const std::int32_t to = stage.lines[0].line.back();
    std::vector<std::int32_t> path{from};
    std::vector<bool> used(static_cast<std::size_t>(n * n), false);
    used[static_cast<std::size_t>(from)] = true;
    const auto crossesAll = [&] {
        for (std::size_t l = 1; l < stage.lines.size(); ++l) {
            bool crossed = false;
            for (std::int32_t c : path) crossed = crossed || owner[static_cast<std::size_t>(c)] == static_cast<int>(l);
            if (!crossed) return false;
        }
        return true;
    };
    std::function<bool()> extend = [&] {
        const std::int32_t tip = path.back();
        if (tip == to) return crossesAll();
        for (std::int32_t next : HexGrid::Neighbours(tip, n)) {
            const auto k = static_cast<std::size_t>(next);
            if (used[k] || blocked[k]) continue;
            used[k] = true;
            path.push_back(next);
            if (extend()) return true;
            path.pop_back();
            used[k] = false;
        }
        return false;
    };
    return extend() ? path : std::vector<std::int32_t>{};
}

TEST(GameShots, TutorialLevelClearedAndFailedThroughTheDoorAndTheMap) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no display";
    const Stage level = Level(kLevel);
    const std::vector<std::int32_t> failing = FailingPath(Level(kFailLevel));
    ASSERT_FALSE(level.lines.empty());
    ASSERT_FALSE(failing.empty()) << "no path across every other line on level " << kFailLevel;
    const fs::path dir = ShotDir("qm-game-shots");
    for (const Pass pass : kPasses) {
        SCOPED_TRACE(pass.suffix);
        ShotRun run(dir, "game_shots", pass);
        run.onWorldReady = [](engine::World& world) {
            world.prefs->SetInt(PrefKeys::LastStage, kCleared);
            world.prefs->SetInt(PrefKeys::ReviewedId, 1);  // already rated: the clear opens no review popup
        };
        std::string script = "wait 3\ntap btnDoorOpen\nwait 1\ntap StageButton:1\nwait 2.2\nscreenshot " +
                             run.PathOf("game_tutorial").string() + "\ntap btnExit\nwait 1\ntap StageButton:" +
                             std::to_string(kLevel) + "\nwait 2.2\n" + Draw(level.lines[0].line) + "wait 0.5\nscreenshot " +
                             run.PathOf("game_level").string() + "\n";
        for (std::size_t l = 1; l < level.lines.size(); ++l) script += Draw(level.lines[l].line);
        script += "wait 3\nscreenshot " + run.PathOf("game_cleared").string() + "\ntap btnExit\nwait 1\ntap StageButton:" +
                  std::to_string(kFailLevel) + "\nwait 2.2\n" + Draw(failing) + "wait 1\nscreenshot " +
                  run.PathOf("game_fail").string() + "\n";
        std::string log;
        ASSERT_EQ(RunShots(run, script, &log), 0) << log;
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        EXPECT_NE(log.find("level " + std::to_string(kLevel) + " cleared"), std::string::npos) << log;
        EXPECT_EQ(log.find("level " + std::to_string(kFailLevel) + " cleared"), std::string::npos) << log;
        for (const char* file : {"game_tutorial", "game_level", "game_cleared", "game_fail"}) {
            SCOPED_TRACE(file);
            const Picture picture(run.PathOf(file));
            ASSERT_TRUE(picture.Loaded());
            EXPECT_EQ(picture.Width(), static_cast<int>(720 * pass.scale));
            EXPECT_EQ(picture.Height(), static_cast<int>(1280 * pass.scale));
        }
    }
    if (!KeepsShots()) fs::remove_all(dir);
}

}  // namespace
