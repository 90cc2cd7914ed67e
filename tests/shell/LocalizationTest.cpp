// Term lookup, placeholders, the language switch and its fallbacks, and the shipped tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "engine/Label.h"
#include "engine/Log.h"
#include "shell/Localization.h"
#include "shell/LocalizedLabel.h"
#include "support/HeadlessWorld.h"

namespace {

using testsupport::HeadlessWorld;

// Counts the log lines that contain the text, so a test can tell a message logged once from one
// repeated on each call.
int CountLines(const engine::LogCapture& log, std::string_view text) {
    int count = 0;
    for (const std::string& line : log.lines()) {
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}

// Placeholders are filled by position: 3 and 7 in "Link Count" give "3/7". The language list keeps
// the order in which the languages are shipped.
TEST(Localization, LooksUpTermsAndFormatsPlaceholders) {
    HeadlessWorld game;
    EXPECT_EQ(Localization::Language(), "en");
    EXPECT_EQ(Localization::Term("Thank You"), "Thank you for playing!");
    EXPECT_EQ(Localization::FormatTerm("Level Number", 12), "lv. 12");
    EXPECT_EQ(Localization::FormatTerm("Link Count", 3, 7), "3/7");
    EXPECT_EQ(Localization::FormatTerm("Level Clear Gift", 100), "Level 100 cleared!\nHere is a free hint.");
    EXPECT_EQ(Localization::Languages(), (std::vector<std::string>{"en", "de", "ko"}));
}

TEST(Localization, AMissingTermShowsItsKeyAndIsLoggedOnce) {
    HeadlessWorld game;
    engine::LogCapture log;
    EXPECT_EQ(Localization::Term("No Such Term"), "No Such Term");
    // A missing term's key still goes through formatting: {0} in the key itself becomes 5.
    EXPECT_EQ(Localization::FormatTerm("No Such {0}", 5), "No Such 5");
    EXPECT_EQ(Localization::Term("No Such Term"), "No Such Term");
    // The term was asked for twice, but the missing key is reported the first time only.
    EXPECT_EQ(CountLines(log, "no term \"No Such Term\""), 1);
}

// The lookups have to work before a world exists: terms fall back to their keys, the language to
// English, and a switch is refused because there is nothing to switch.
TEST(Localization, NoWorldShowsTheKey) {
    ASSERT_EQ(engine::World::Current(), nullptr);
    EXPECT_EQ(Localization::Term("Thank You"), "Thank You");
    EXPECT_EQ(Localization::Language(), "en");
    EXPECT_FALSE(Localization::SetLanguage("de"));
}

TEST(Localization, SwitchingStoresTheLanguageAndTellsTheListeners) {
    // Declared outside the block, so that the counter outlives the world in which the listener is
    // used.
    int changes = 0;
    {
        HeadlessWorld game;
        Localization::onLanguageChanged.Add([&changes] { ++changes; });
        ASSERT_TRUE(Localization::SetLanguage("de"));
        EXPECT_EQ(Localization::Term("Settings"), "Einstellungen");
        EXPECT_EQ(Localization::FormatTerm("Level Number", 7), "Lv. 7");
        EXPECT_EQ(game.prefs.GetString(Localization::LanguagePref, ""), "de");
        EXPECT_TRUE(Localization::SetLanguage("de"));  // no change, no event
        EXPECT_EQ(changes, 1);

        // The next start (same preferences) comes up in the stored language, before the device's.
        const std::string stored = game.prefs.GetString(Localization::LanguagePref, "");
        game.world.Reset();
        // The stored choice is written back after the reset, so the next lookup finds it as a new
        // start would.
        game.prefs.SetString(Localization::LanguagePref, stored);
        // The device asks for Korean, but the player's stored German goes first.
        Localization::ConfigureDevice("ko", true);
        EXPECT_EQ(Localization::Language(), "de");
    }
    HeadlessWorld fresh;
    // With nothing stored, the device's locale decides: "ko_KR.UTF-8" becomes "ko".
    Localization::ConfigureDevice(Localization::LanguageFromLocale("ko_KR.UTF-8"), true);
    EXPECT_EQ(Localization::Language(), "ko");
    EXPECT_EQ(Localization::Term("Settings"), "설정");
    EXPECT_FALSE(fresh.prefs.HasKey(Localization::LanguagePref));  // not chosen by the player
}

// Covers the ways a language can fail: not listed (fr), listed without a table (xx), a table that
// does not parse (yy), and a table with gaps (zz), which is accepted.
TEST(Localization, BadLanguagesAndTablesAreLoggedAndTheLanguageStays) {
    HeadlessWorld game;
    game.resources.memory.Put("Localization/languages", R"({"languages": ["en", "de", "xx", "yy", "zz"]})");
    game.resources.memory.Put("Localization/yy", "{ not json");
    game.resources.memory.Put("Localization/zz", R"({"terms": {"OK": "Okay", "Hint": 3}})");
    // The reset follows the new tables, so the language list is read again from them.
    game.world.Reset();
    engine::LogCapture log;
    ASSERT_TRUE(Localization::SetLanguage("de"));
    // xx and yy come twice to show that a repeated failure is refused again but not logged again.
    // German stays in use after each refusal.
    for (const char* code : {"fr", "xx", "yy", "xx", "yy"}) {
        EXPECT_FALSE(Localization::SetLanguage(code)) << code;
        EXPECT_EQ(Localization::Language(), "de") << code;
    }
    EXPECT_EQ(CountLines(log, "\"fr\""), 1);
    EXPECT_EQ(CountLines(log, "Localization/xx is missing"), 1);
    EXPECT_EQ(CountLines(log, "Localization/yy is broken"), 1);
    EXPECT_EQ(log.lines().size(), 3U) << "one line for each bad language, however often tried";
    // The code becomes part of a resource path, so it is checked against the list before it is
    // used to load anything.
    EXPECT_FALSE(Localization::SetLanguage("../en"));  // only listed codes name a table

    // A table lacking a term (or holding a non-text) shows it in English.
    ASSERT_TRUE(Localization::SetLanguage("zz"));
    EXPECT_EQ(Localization::Term("OK"), "Okay");
    EXPECT_EQ(Localization::Term("Hint"), "Hint");
    EXPECT_EQ(Localization::Term("Thank You"), "Thank you for playing!");
    // The fallback to English is also logged once, with the language that lacks the term.
    EXPECT_EQ(CountLines(log, "term \"Thank You\" is missing in zz"), 1);

    // A stored language that lost its table starts in the default.
    game.prefs.SetString(Localization::LanguagePref, "xx");
    game.world.Reset();
    EXPECT_EQ(Localization::Language(), "en");
}

TEST(Localization, WithoutACjkFontKoreanIsShownInEnglishWithOneLogLine) {
    HeadlessWorld game;
    engine::LogCapture log;
    // The second argument says whether a CJK font is available. Here it is not, and the device
    // names no language.
    Localization::ConfigureDevice("", false);
    ASSERT_TRUE(Localization::SetLanguage("ko"));
    EXPECT_EQ(Localization::Language(), "ko");  // the choice is kept for a machine with the font
    // The chosen language and the displayed one part ways here: Language() answers Korean while
    // the texts come from the English table.
    EXPECT_EQ(Localization::Term("Settings"), "Settings");
    EXPECT_EQ(Localization::FormatTerm("Level Number", 4), "lv. 4");
    EXPECT_EQ(CountLines(log, "no CJK font"), 1);
    ASSERT_TRUE(Localization::SetLanguage("de"));  // Latin scripts are unaffected
    EXPECT_EQ(Localization::Term("Settings"), "Einstellungen");
}

// The language is the part before the underscore or the dot. "C" and "POSIX" name no language and
// give an empty code, also with an encoding behind them, as in "C.UTF-8".
TEST(Localization, LanguageCodesComeFromPosixLocales) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de"}, {"ko_KR", "ko"}, {"en", "en"},   {"C", ""},
        {"POSIX", ""},         {"", ""},        {"C.UTF-8", ""}};
    for (const auto& [locale, code] : cases) {
        EXPECT_EQ(Localization::LanguageFromLocale(locale), code) << locale;
    }
}

// Three labels go through one switch: an active one follows at once, an inactive one catches up
// when it is activated, and one with a fixed language ignores the switch.
TEST(LocalizedLabel, ShowsItsTermAndRendersAgainOnASwitch) {
    HeadlessWorld game;
    engine::Node* shown = game.world.CreateNode("txtStage");
    auto* stageText = shown->AddComponent<engine::Label>();
    auto* stage = shown->AddComponent<LocalizedLabel>();
    stage->SetTerm("Level Number", 12);
    EXPECT_EQ(stageText->text, "lv. 12");

    engine::Node* hidden = game.world.CreateNode("txtSettings");
    auto* settingsText = hidden->AddComponent<engine::Label>();
    hidden->AddComponent<LocalizedLabel>()->SetTerm("Settings");
    hidden->SetActive(false);

    engine::Node* picker = game.world.CreateNode("txtLanguageKo");
    auto* pickerText = picker->AddComponent<engine::Label>();
    auto* pickerLabel = picker->AddComponent<LocalizedLabel>();
    // Set before the term, because SetTerm renders straight away. This is how a language picker
    // shows each language's name in that language.
    pickerLabel->language = "ko";
    pickerLabel->SetTerm("Language Name");
    EXPECT_EQ(pickerText->text, "한국어");

    ASSERT_TRUE(Localization::SetLanguage("de"));
    EXPECT_EQ(stageText->text, "Lv. 12");
    EXPECT_EQ(settingsText->text, "Settings");  // inactive: renders when shown again
    EXPECT_EQ(pickerText->text, "한국어");
    hidden->SetActive(true);
    EXPECT_EQ(settingsText->text, "Einstellungen");
}

TEST(LocalizedLabel, ReadsItsTermFromATemplate) {
    HeadlessWorld game;
    game.resources.memory.Put("Templates/TEST_LABEL", R"({"name": "txtGift", "components": [
        {"type": "Label", "text": "?"}, {"type": "LocalizedLabel", "term": "Close"}]})");
    // The language is chosen before the node is created, so the label's first rendering is already
    // Korean and the "?" from the template is replaced.
    ASSERT_TRUE(Localization::SetLanguage("ko"));
    engine::Node* node = game.world.Instantiate("Templates/TEST_LABEL");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetComponent<engine::Label>()->text, "닫기");
}

// Every shipped table has every English term, with the same placeholders, and no extras.
TEST(LocalizationTables, EveryLanguageHasEveryTermWithItsPlaceholders) {
    const std::filesystem::path dir = std::filesystem::path(testsupport::AssetsRoot()) / "Localization";
    const auto read = [&dir](const std::string& code) {
        std::ifstream in(dir / (code + ".json"));
        // With exceptions turned off, a missing or malformed file gives a discarded value instead
        // of throwing. The is_object checks below then fail with the language code.
        return nlohmann::json::parse(in, nullptr, false);
    };
    const auto placeholders = [](const std::string& text) {
        // Captures the index alone and skips a format behind it, so {0} and {0:N0} both count as
        // 0. The set ignores order and repetition: a translation may turn "{0}/{1}" into
        // "{1}/{0}".
        static const std::regex placeholder(R"(\{(\d+)[^}]*\})");
        std::set<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
            found.insert((*it)[1]);
        }
        return found;
    };
    const auto english = read("en");
    ASSERT_TRUE(english.is_object());
    for (const std::string code : {"de", "ko"}) {
        const auto table = read(code);
        ASSERT_TRUE(table.is_object()) << code;
        for (const auto& [key, text] : english["terms"].items()) {
            // Has to stop the test on failure: the table is const, and reading a missing key from
            // a const JSON object with operator[] is undefined.
            ASSERT_TRUE(table["terms"].contains(key)) << code << " lacks \"" << key << "\"";
            EXPECT_EQ(placeholders(table["terms"][key].get<std::string>()),
                      placeholders(text.get<std::string>()))
                << code << ": " << key;
        }
        // Each English key was found above, so equal sizes rule out extra terms.
        EXPECT_EQ(table["terms"].size(), english["terms"].size()) << code << " has terms English lacks";
    }
}

}  // namespace
