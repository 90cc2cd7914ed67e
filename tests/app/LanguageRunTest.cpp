// The language switched at run time in the whole game, and Korean without a CJK font.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace fs = std::filesystem;

namespace {

class LanguageRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qm-language-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QM_CJK_FONT");
        fs::remove_all(dir_);
    }

    // Runs the fixture level offscreen in `language` with `script`; returns the log.
    std::vector<std::string> Run(const std::string& language, const std::string& script) {
        std::ofstream(dir_ / "play.txt") << script;
        AppOptions options;
        options.levelFile = std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_5x5.json";
        options.input = (dir_ / "play.txt").string();
        options.screenshot = (dir_ / "end.png").string();
        options.language = language;
        options.virtualClock = true;
        engine::LogCapture capture;
        {
            DesktopApp app(options, std::chrono::steady_clock::now());
            EXPECT_EQ(app.Run(), 0);
        }
        return capture.lines();
    }

    std::string StoredLanguage() const {
        platform::SqlitePreferenceStore prefs(dir_ / "data" / "quillmere" / "prefs.db");
        return prefs.GetString("language", "");
    }

    fs::path dir_;
};

// The language buttons sit in a row under the link counter; Korean is the third.
TEST_F(LanguageRun, TheLanguageButtonSwitchesAndTheChoiceIsKept) {
    Run("de", "wait 1\npress 526 215\nrelease 526 215\nwait 0.5\n");
    EXPECT_EQ(StoredLanguage(), "ko");
    Run("", "wait 0.5\n");  // no --language: the stored choice stays
    EXPECT_EQ(StoredLanguage(), "ko");
}

TEST_F(LanguageRun, KoreanWithoutACjkFontIsOneLogLineAndTheGameGoesOn) {
    ::setenv("QM_CJK_FONT", (dir_ / "no-such-font.ttc").c_str(), 1);
    const auto log = Run("ko", "wait 1\nsolve\nwait 0.5\n");
    int fontLines = 0;
    bool cleared = false;
    for (const std::string& line : log) {
        fontLines += line.find("no CJK font") != std::string::npos ? 1 : 0;
        cleared = cleared || line.find("level 1 cleared") != std::string::npos;
    }
    EXPECT_EQ(fontLines, 1);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(StoredLanguage(), "ko");
}

}  // namespace
