// The analytics log of a whole headless run, and a run whose data folder cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    // Stays -1 until the app's run returns, so it can't pass for the success status 0.
    int status = -1;
    std::vector<std::string> log;
};

// Plays the 5x5 fixture level headless with XDG_DATA_HOME = `dataHome`, using a hint
// and then solving it.
RunResult PlayScriptedLevel(const fs::path& scratch, const fs::path& dataHome) {
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the app opens it.
    std::ofstream(scratch / "play.txt") << "wait 3.5\nkey hint\nwait 0.5\nsolve\nwait 0.5\n";
    AppOptions options;
    options.levelFile = std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_5x5.json";
    options.input = (scratch / "play.txt").string();
    options.headless = true;
    options.virtualClock = true;
    RunResult result;
    // Must be created before the app and read after the inner block, so lines logged during the
    // app's construction and destruction are captured too.
    engine::LogCapture capture;  // the engine's and the platform backends' lines
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        result.status = app.Run();
    }
    result.log = capture.lines();
    return result;
}

class AnalyticsRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the path, so the removal in TearDown is what gives each a fresh folder.
        dir_ = fs::temp_directory_path() / ("qm-analytics-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(AnalyticsRun, TheLogOfAHeadlessRunIsValidJsonLines) {
    const RunResult run = PlayScriptedLevel(dir_, dir_ / "data");
    ASSERT_EQ(run.status, 0);
    std::ifstream in(dir_ / "data" / "quillmere" / "analytics.jsonl");
    ASSERT_TRUE(in) << "no analytics log";
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions turned off, a malformed line yields a discarded value, and the assertion
        // can then print the line itself.
        const auto record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << line;
        ASSERT_TRUE(record.is_object()) << line;
        EXPECT_TRUE(record["time"].is_string()) << line;
        names.push_back(record.value("name", std::string()));
        if (names.back() == "level_up") {
            EXPECT_EQ(record["params"]["level"], 1) << line;
        }
    }
    // Only the presence of the three events is checked, not their order or number; the script's
    // hint and solve steps lead to them.
    EXPECT_NE(std::find(names.begin(), names.end(), "spend_virtual_currency"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "level_up"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Level"), names.end());
}

TEST_F(AnalyticsRun, ADataFolderThatCannotBeWrittenIsOneLogLineAndTheGameGoesOn) {
    // A regular file in the folder's place makes creating anything beneath it fail, even for a
    // user whom permissions would not stop.
    std::ofstream(dir_ / "data") << "a file where the data folder should be";
    const RunResult run = PlayScriptedLevel(dir_, dir_ / "data");
    EXPECT_EQ(run.status, 0);
    std::string all;
    for (const std::string& line : run.log) all += line + '\n';
    int analyticsLines = 0;
    for (const std::string& line : run.log) {
        if (line.find("analytics log") != std::string::npos) ++analyticsLines;
    }
    // Exactly one line: the failure must be reported, but not again for each later event.
    EXPECT_EQ(analyticsLines, 1) << all;
    // Shows that play reached the end of the level despite the missing log.
    EXPECT_NE(all.find("level 1 cleared"), std::string::npos) << all;
}

}  // namespace
