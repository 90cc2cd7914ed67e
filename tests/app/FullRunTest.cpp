// The built game, driven headless by input scripts only, as a player goes through it:
// splash, door, map, two levels drawn line by line, back out to the exit popup and quit;
// then again on the same data folder. And a kill -9 right after a clear.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameProcess.h"

namespace fs = std::filesystem;

namespace {

using apptest::DrawLevel;
using apptest::GameProcess;
using Json = nlohmann::json;

class FullRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qm-fullrun-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Starts the game headless on the data folder with `script`.
    std::unique_ptr<GameProcess> Start(const std::string& name, const std::string& script) {
        std::ofstream(dir_ / (name + ".txt")) << script;
        auto game = std::make_unique<GameProcess>(
            QM_QUILLMERE,
            std::vector<std::string>{"--headless", "--data-dir", (dir_ / "data").string(), "--input",
                                     (dir_ / (name + ".txt")).string()},
            dir_ / (name + ".log"));
        EXPECT_TRUE(game->started());
        return game;
    }
    static std::string Draw(std::int32_t level) {
        std::string error;
        std::string lines = DrawLevel(level, &error);
        EXPECT_FALSE(lines.empty()) << "level " << level << ": " << error;
        return lines;
    }
    // The state line's `labels` entry `name`, or "" when it is not shown.
    static std::string Label(const Json& state, const char* name) {
        return state["labels"].contains(name) ? state["labels"][name].get<std::string>() : "";
    }

    fs::path dir_;
};

TEST_F(FullRun, SplashDoorMapTwoLevelsDrawnThenBackToTheExitPopupAndAgainOnTheSameData) {
    // The splash, the closed door, the map; level 1 (the tutorial) and level 2 drawn line
    // by line; the map; the door; the exit popup, whose quit button ends the program.
    const std::string script = "wait 3\nstate\ntap btnDoorOpen\nwait 1\nstate\ntap StageButton:1\nwait 2\n" +
                               Draw(1) + "wait 1\nstate\ntap OnClickNextStage\nwait 2\n" + Draw(2) +
                               "wait 1\nstate\ntap btnExit\nwait 1\nstate\nback\nwait 1\nstate\nback\nwait 1\n"
                               "state\ntap btnQuit\nwait 1\n";
    auto game = Start("first", script);
    std::vector<Json> s;
    for (int i = 0; i < 7; ++i) s.push_back(game->NextState());
    const int status = game->Wait();
    const std::string log = game->ErrorLog();
    ASSERT_EQ(status, 0) << log;
    for (const Json& state : s) ASSERT_TRUE(state.is_object()) << log;
    // The closed door after the splash.
    EXPECT_EQ(s[0]["scene"], "Scene_Game");
    EXPECT_EQ(s[0]["mode"], "Door");
    EXPECT_EQ(s[0]["doorOpen"], false);
    EXPECT_EQ(Label(s[0], "txtStartStage"), "lv. 1");
    // The map, level 1 current.
    EXPECT_EQ(s[1]["mode"], "LevelMap");
    EXPECT_EQ(s[1]["map"]["current"], 1);
    // Level 1 cleared by its drawn lines, then level 2.
    EXPECT_EQ(s[2]["mode"], "ClassicGame");
    EXPECT_EQ(s[2]["stage"], 1);
    EXPECT_EQ(s[2]["lastStage"], 1);
    EXPECT_EQ(s[3]["stage"], 2);
    EXPECT_EQ(s[3]["lastStage"], 2);
    EXPECT_NE(Label(s[3], "txtClearTime"), "") << "the clear time shows";
    EXPECT_NE(log.find("level 1 cleared"), std::string::npos) << log;
    EXPECT_NE(log.find("level 2 cleared"), std::string::npos) << log;
    // Exit to the map (level 3 current), back to the door, back to the exit popup.
    EXPECT_EQ(s[4]["mode"], "LevelMap");
    EXPECT_EQ(s[4]["map"]["current"], 3);
    EXPECT_EQ(s[5]["mode"], "Door");
    EXPECT_EQ(s[5]["doorOpen"], false);
    EXPECT_EQ(Label(s[5], "txtStartStage"), "lv. 3");
    EXPECT_EQ(s[6]["popups"], Json::array({"POPUP_EXIT"}));
    EXPECT_NE(log.find("ExitPopup: the player quits"), std::string::npos) << log;

    // Again on the same data: the door names level 3, its bar shows two levels cleared,
    // and the map's current level is 3.
    auto again = Start("second", "wait 3\nstate\ntap btnDoorOpen\nwait 1\nstate\n");
    const Json door = again->NextState();
    const Json map = again->NextState();
    ASSERT_EQ(again->Wait(), 0) << again->ErrorLog();
    ASSERT_TRUE(door.is_object() && map.is_object()) << again->ErrorLog();
    EXPECT_EQ(door["mode"], "Door");
    EXPECT_EQ(door["lastStage"], 2);
    EXPECT_EQ(Label(door, "txtStartStage"), "lv. 3");
    // 2 of 2300 levels is progress index 0: the bar's least fill, the LED in its first slot.
    EXPECT_NEAR(door["doorBar"]["fill"].get<double>(), 0.035, 1e-6);
    EXPECT_EQ(door["doorBar"]["ledSlot"], 0);
    EXPECT_EQ(map["map"]["lastClear"], 2);
    EXPECT_EQ(map["map"]["current"], 3);
}

TEST_F(FullRun, AKillRightAfterAClearKeepsTheProgress) {
    // Level 1 cleared, then the program killed while it runs on.
    auto game = Start("kill", "wait 3\ntap btnDoorOpen\nwait 1\ntap StageButton:1\nwait 2\n" + Draw(1) +
                                  "wait 0.5\nstate\nwait 600\nstate\n");
    const Json cleared = game->NextState();
    game->Kill9();
    EXPECT_EQ(game->Wait(), -SIGKILL);
    ASSERT_TRUE(cleared.is_object()) << game->ErrorLog();
    ASSERT_EQ(cleared["lastStage"], 1) << game->ErrorLog();
    // The next start finds it: the door names level 2 and the map's current level is 2.
    auto after = Start("after", "wait 3\nstate\ntap btnDoorOpen\nwait 1\nstate\n");
    const Json door = after->NextState();
    const Json map = after->NextState();
    ASSERT_EQ(after->Wait(), 0) << after->ErrorLog();
    ASSERT_TRUE(door.is_object() && map.is_object()) << after->ErrorLog();
    EXPECT_EQ(door["lastStage"], 1);
    EXPECT_EQ(Label(door, "txtStartStage"), "lv. 2");
    EXPECT_EQ(map["map"]["current"], 2);
}

}  // namespace
