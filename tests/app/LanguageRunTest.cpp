// The language switched at run time in the whole game, and Korean without a CJK font.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace fs = std::filesystem;

namespace {

// What one run leaves behind: a JSON object for each line printed to stdout, and the log joined
// into one string, which the tests also print when a check fails.
struct LanguageRunResult {
    std::vector<nlohmann::json> states;
    std::string log;
};

// Gives each test its own data folder and plays scripts in the whole app. Runs within one test
// share that folder, so a choice stored by one can be seen by the next; TearDown deletes it, so
// nothing carries over to another test.
class LanguageRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("qm-language-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    // Runs even when an ASSERT ends the test early, so the font override set by one test can't
    // reach the next.
    void TearDown() override {
        ::unsetenv("QM_CJK_FONT");
        fs::remove_all(dir_);
    }

    // Runs the fixture level with `--language language` and `script`: headless (the
    // player's preferences in memory), or offscreen (the preference file in the data folder).
    LanguageRunResult Run(const std::string& language, const std::string& script, bool headless = true) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before the app opens it.
        std::ofstream(dir_ / "play.txt") << script;
        AppOptions options;
        options.levelFile = std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_5x5.json";
        options.input = (dir_ / "play.txt").string();
        options.headless = headless;
        if (!headless) options.screenshot = (dir_ / "end.png").string();
        options.virtualClock = true;
        options.language = language;
        LanguageRunResult result;
        // Declared outside the app's scope, so lines logged while the app is being destroyed are
        // captured too.
        engine::LogCapture capture;
        testing::internal::CaptureStdout();
        {
            // The inner scope destroys the app before its output is read and before a caller opens
            // the preference file.
            DesktopApp app(options, std::chrono::steady_clock::now());
            EXPECT_EQ(app.Run(), 0);
        }
        std::istringstream out(testing::internal::GetCapturedStdout());
        // Every line on stdout has to be valid JSON, since parse throws on anything else. Callers
        // check the size first, so a script with one state command must give exactly one entry.
        for (std::string line; std::getline(out, line);) result.states.push_back(nlohmann::json::parse(line));
        for (const auto& line : capture.lines()) result.log += line + "\n";
        return result;
    }

    // Reads the file through a separate store, so it sees what was really written to disk. It
    // gives an empty string when no language is stored, and tells something only after runs with
    // headless set to false.
    std::string StoredLanguage() const {
        platform::SqlitePreferenceStore prefs(dir_ / "data" / "quillmere" / "prefs.db");
        return prefs.GetString("language", "");
    }

    fs::path dir_;
};

TEST_F(LanguageRun, TheChosenLanguageNamesTheLevelAndTheChoiceIsKept) {
    const auto run = Run("de", "wait 3\nstate\n", false);
    ASSERT_EQ(run.states.size(), 1U) << run.log;
    EXPECT_EQ(run.states[0]["labels"]["txtStage"], "Lv. 1");
    EXPECT_EQ(run.states[0]["labels"]["txtLink"], "0/3");
    // The house banner speaks the player's language too.
    EXPECT_EQ(run.states[0]["labels"]["txtBannerTitle"], "Turnier");
    EXPECT_EQ(run.states[0]["labels"]["txtBannerBody"], "Fünf Runden auf Zeit. Wie schnell bist du?");
    EXPECT_EQ(run.states[0]["labels"]["txtBadge"], "<color=#1b2138>WERBUNG</color>");
    // Runs on the same data folder as the German run, so the new choice has to replace the stored
    // one.
    const auto korean = Run("ko", "wait 3\nstate\n", false);
    ASSERT_EQ(korean.states.size(), 1U) << korean.log;
    EXPECT_EQ(korean.states[0]["labels"]["txtStage"], "레벨 1");
    EXPECT_EQ(korean.states[0]["labels"]["txtBannerTitle"], "토너먼트");
    EXPECT_EQ(StoredLanguage(), "ko");

    const auto next = Run("", "wait 3\nstate\n", false);  // no --language: the stored choice stays
    ASSERT_EQ(next.states.size(), 1U) << next.log;
    EXPECT_EQ(next.states[0]["labels"]["txtStage"], "레벨 1");
}

// L switches to the next language on the open screen, and the switch is kept.
TEST_F(LanguageRun, TheLanguageKeyRelabelsTheOpenScreenAndIsKept) {
    // Starts in German, so the Korean labels can come only from the key press. Two frames pass
    // before the state is printed.
    const auto run = Run("de", "wait 3\nkey language\nframes 2\nstate\n", false);
    ASSERT_EQ(run.states.size(), 1U) << run.log;
    EXPECT_EQ(run.states[0]["labels"]["txtStage"], "레벨 1");
    EXPECT_EQ(run.states[0]["labels"]["txtBannerTitle"], "토너먼트");
    EXPECT_EQ(StoredLanguage(), "ko");
}

TEST_F(LanguageRun, KoreanWithoutACjkFontIsOneLogLineAndTheGameGoesOnInEnglish) {
    ::setenv("QM_CJK_FONT", (dir_ / "no-such-font.ttc").c_str(), 1);
    // State is printed before solve, so the label check sees the level still open, and the log
    // then shows that play went on to the end.
    const auto run = Run("ko", "wait 3\nstate\nsolve\nwait 0.5\n");
    ASSERT_EQ(run.states.size(), 1U) << run.log;
    EXPECT_EQ(run.states[0]["labels"]["txtStage"], "lv. 1");
    std::size_t fontLines = 0;
    // Counts every occurrence by searching again from one past the last hit; a plain find would
    // not notice the message being repeated.
    for (std::size_t at = run.log.find("no CJK font"); at != std::string::npos;
         at = run.log.find("no CJK font", at + 1)) {
        ++fontLines;
    }
    EXPECT_EQ(fontLines, 1U) << run.log;
    EXPECT_NE(run.log.find("level 1 cleared"), std::string::npos) << run.log;
}

TEST_F(LanguageRun, AnUnknownLanguageIsOneLogLineAndTheGameGoesOn) {
    // No term table exists for this language, so the labels come out in English and the log names
    // the code that was asked for.
    const auto run = Run("fr", "wait 3\nstate\n");
    ASSERT_EQ(run.states.size(), 1U) << run.log;
    EXPECT_EQ(run.states[0]["labels"]["txtStage"], "lv. 1");
    EXPECT_EQ(run.states[0]["labels"]["txtBannerTitle"], "Tournament");
    EXPECT_EQ(run.states[0]["labels"]["txtBannerBody"], "Five timed rounds, one leaderboard. How fast are you?");
    EXPECT_EQ(run.states[0]["labels"]["txtBadge"], "<color=#1b2138>AD</color>");
    EXPECT_NE(run.log.find("no term table for language \"fr\""), std::string::npos) << run.log;
}

}  // namespace
