// The games-service screen's texts, in each language of the game and with tables that
// lack its terms.
#include <gtest/gtest.h>

#include <string>

#include "engine/Label.h"
#include "engine/Node.h"
#include "platform/local/LocalGamesService.h"
#include "player/Define.h"
#include "services/GamesServiceScreen.h"
#include "shell/Localization.h"
#include "support/HeadlessWorld.h"

namespace {

std::string Text(engine::Node& root, const char* path) {
    engine::Node* n = root.Find(path);
    const auto* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    return label != nullptr ? label->text : std::string("<none>");
}

platform::LocalGamesProfile Profile(std::string name) {
    platform::LocalGamesProfile profile;
    profile.playerName = std::move(name);
    // An empty name stands for a player who is not signed in, and such a profile gets neither
    // scores nor achievements.
    if (!profile.playerName.empty()) {
        profile.bestScores[std::string(Define::LEADER_BOARD_LEVEL)] = 250;
        profile.achievements[std::string(Define::AchievementForLevel(100))] = 100.0;
        // An achievement counts as unlocked only at 100 percent. This one, at 50, must show as
        // locked and stay out of the total, which gives 1 of 23.
        profile.achievements[std::string(Define::AchievementForLevel(200))] = 50.0;  // not yet unlocked
    }
    return profile;
}

// The texts one language should show for the profile of Ann, without the colour tags that
// ExpectTexts adds itself. Best is the exception and carries its own, because only part of it is
// coloured.
struct Expected {
    const char* language;
    const char* title;
    const char* player;
    const char* best;
    const char* unlockedState;
    const char* lockedState;
    const char* achievements;
    const char* close;
};

void ExpectTexts(engine::Node& root, const Expected& e) {
    EXPECT_EQ(Text(root, "panelGames/txtGamesTitle"), std::string("<color=#ffea78>") + e.title + "</color>");
    EXPECT_EQ(Text(root, "panelGames/txtPlayer"), e.player);
    EXPECT_EQ(Text(root, "panelGames/panelLeaderboard/txtLeaderboardEntry"), e.best);
    // The state of an unlocked achievement is wrapped in a colour, while the locked one below is
    // plain text.
    EXPECT_EQ(Text(root, "panelGames/gridAchievements/achievement100/txtState"),
              std::string("<color=#1b2138>") + e.unlockedState + "</color>");
    EXPECT_EQ(Text(root, "panelGames/gridAchievements/achievement200/txtState"), e.lockedState);
    EXPECT_EQ(Text(root, "panelGames/txtAchievements"), e.achievements);
    EXPECT_EQ(Text(root, "panelGames/btnGamesClose/txtGamesClose"), e.close);
}

// Also the base for the test with missing terms, which copies it and changes one field.
const Expected kEnglish{"en",       "Games service", "Signed in as Ann",
                        "Best: <color=#ffea78>level 250</color>",
                        "unlocked", "locked",        "Achievements: 1 of 23 unlocked",
                        "Close"};

TEST(GamesServiceScreen, SpeaksThePlayersLanguageWithTheEnglishTextUnchanged) {
    // The German word for close is split into two literals because a hex escape takes in every hex
    // digit that follows: in one piece, the e of "en" would become part of it. The Korean
    // achievements line names 23 before 1, so the translation must be able to place the two
    // numbers in its own order.
    const Expected cases[] = {
        kEnglish,
        {"de", "Spieldienst", "Angemeldet als Ann", "Bestes: <color=#ffea78>Level 250</color>", "erreicht",
         "gesperrt", "Erfolge: 1 von 23 erreicht", "Schlie\xC3\x9F" "en"},
        {"ko", "\xEA\xB2\x8C\xEC\x9E\x84 \xEC\x84\x9C\xEB\xB9\x84\xEC\x8A\xA4",
         "Ann(\xEC\x9C\xBC)\xEB\xA1\x9C \xEB\xA1\x9C\xEA\xB7\xB8\xEC\x9D\xB8\xEB\x90\xA8",
         "\xEC\xB5\x9C\xEA\xB3\xA0: <color=#ffea78>\xEB\xA0\x88\xEB\xB2\xA8 250</color>", "\xEB\x8B\xAC\xEC\x84\xB1",
         "\xEC\x9E\xA0\xEA\xB9\x80",
         "\xEC\x97\x85\xEC\xA0\x81: 23\xEA\xB0\x9C \xEC\xA4\x91 1\xEA\xB0\x9C \xEB\x8B\xAC\xEC\x84\xB1",
         "\xEB\x8B\xAB\xEA\xB8\xB0"},
    };
    testsupport::HeadlessWorld game;
    // Fixes the device language, so the result does not depend on the machine that runs the test.
    Localization::ConfigureDevice("en", true);
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the screen opens, since the texts are checked right after
        // Open.
        ASSERT_TRUE(Localization::SetLanguage(c.language));
        GamesServiceScreen* screen = GamesServiceScreen::Open(Profile("Ann"));
        ASSERT_NE(screen, nullptr);
        ExpectTexts(*screen->node(), c);
        screen->Close();
        // A little running time after Close lets the old screen go before the next one opens.
        game.world.RunFor(0.05);
    }
    ASSERT_TRUE(Localization::SetLanguage("en"));
    // Without a player, the name, the best level and the total each have a text of their own, and
    // the total still counts to 23.
    GamesServiceScreen* screen = GamesServiceScreen::Open(Profile(""));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Text(*screen->node(), "panelGames/txtPlayer"), "Not signed in");
    EXPECT_EQ(Text(*screen->node(), "panelGames/panelLeaderboard/txtLeaderboardEntry"),
              "<color=#8c96c8>No level reported yet</color>");
    EXPECT_EQ(Text(*screen->node(), "panelGames/txtAchievements"), "Achievements: 0 of 23 unlocked");
}

// A language that lacks the screen's terms, over an English table that lacks them too,
// shows the screen's English text; a term the language has is still its own.
TEST(GamesServiceScreen, TermsMissingFromEveryTableShowInEnglish) {
    testsupport::HeadlessWorld game;
    // The game gets a made-up language zz and an English table with the single term "Close", so
    // for nearly all of the screen's texts neither table has an answer.
    game.resources.memory.Put("Localization/languages", R"({"languages": ["en", "zz"]})");
    game.resources.memory.Put("Localization/en", R"({"name": "English", "terms": {"Close": "Close"}})");
    game.resources.memory.Put("Localization/zz", R"({"name": "Zed", "terms": {"Games Service Locked": "zu"}})");
    // The reset comes after the tables are put in place, so that localisation starts again and
    // reads these instead of the ones it knew.
    game.world.Reset();
    ASSERT_TRUE(Localization::SetLanguage("zz"));
    GamesServiceScreen* screen = GamesServiceScreen::Open(Profile("Ann"));
    ASSERT_NE(screen, nullptr);
    Expected e = kEnglish;
    // The zz table has only the term for the locked state, so that text is "zu". Everything else
    // must match the English row word for word.
    e.lockedState = "zu";
    ExpectTexts(*screen->node(), e);
}

}  // namespace
