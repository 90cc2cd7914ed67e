/*
 * Builds the games-service screen once from a profile and keeps it above the scene until it is
 * closed. Open removes an earlier screen, instantiates the template as a root, attaches the
 * component and calls Fill, which writes the texts and adds one grid item per level achievement.
 * The profile is read only during Fill, so later changes to it show up only after another Open.
 * After that, Update merely keeps the root on top.
 */
#include "services/GamesServiceScreen.h"

#include <fmt/format.h>

#include "engine/Button.h"
#include "engine/Format.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/local/LocalGamesService.h"
#include "player/Define.h"
#include "services/OverlayLayer.h"
#include "shell/Localization.h"

namespace {

constexpr std::string_view kTemplate = "Templates/GAMES_SERVICE_SCREEN";
constexpr std::string_view kItemTemplate = "Templates/GAMES_SERVICE_ACHIEVEMENT";
constexpr int kColumns = 5;
constexpr float kCell = 108.0F;

// The term's pattern in the player's language; `english` when no table has the term.
std::string Localised(std::string_view term, std::string_view english) {
    // Term hands back the term itself when no table has it, so an unchanged result means "use the
    // English text". A translation that equals its term takes the same path.
    std::string text = Localization::Term(term);
    return text == term ? std::string(english) : text;
}

}  // namespace

GamesServiceScreen* GamesServiceScreen::Current() {
    engine::World* world = engine::World::Current();
    if (world == nullptr) return nullptr;
    for (engine::Node* root : world->roots()) {
        // A root already marked for destruction is passed over, so a screen that was just closed
        // does not count as open.
        if (auto* s = root->GetComponent<GamesServiceScreen>(); s != nullptr && !root->destroyPending()) return s;
    }
    return nullptr;
}

GamesServiceScreen* GamesServiceScreen::Open(const platform::LocalGamesProfile& profile) {
    if (GamesServiceScreen* open = Current()) open->Close();
    engine::World* world = engine::World::Current();
    engine::Node* root = world != nullptr ? world->Instantiate(kTemplate, nullptr) : nullptr;
    if (root == nullptr) {
        engine::LogError("GamesServiceScreen: no template {}; nothing shown", kTemplate);
        return nullptr;
    }
    // Without this the screen would go away with the scene it was opened over.
    root->survivesSceneSwitch = true;
    auto* screen = root->AddComponent<GamesServiceScreen>();
    screen->Fill(profile);
    if (engine::Button* close = OverlayLayer::ButtonAt(*root, "panelGames/btnGamesClose")) {
        // The lambda holds a plain pointer to the screen; the button sits under the same root,
        // which Close destroys as a whole.
        close->onClick.Add([screen] { screen->Close(); });
    }
    OverlayLayer::KeepOnTop(*root);
    return screen;
}

void GamesServiceScreen::Fill(const platform::LocalGamesProfile& profile) {
    engine::Node& root = *node();
    OverlayLayer::SetText(root, "panelGames/txtGamesTitle",
                          "<color=#ffea78>" + Localised("Games Service Title", "Games service") + "</color>");
    OverlayLayer::SetText(root, "panelGames/panelLeaderboard/txtLeaderboardName",
                          Localised("Games Service Leaderboard", "Level leaderboard"));
    OverlayLayer::SetText(root, "panelGames/btnGamesClose/txtGamesClose", Localised("Close", "Close"));
    OverlayLayer::SetText(root, "panelGames/txtPlayer",
                          profile.playerName.empty()
                              ? Localised("Games Service Signed Out", "Not signed in")
                              : engine::Format(Localised("Games Service Signed In", "Signed in as {0}"),
                                               profile.playerName));
    // The profile's maps are looked up with std::string keys, hence the conversion of the id. No
    // entry means that no level has been reported, which gets its own text rather than a zero.
    const auto best = profile.bestScores.find(std::string(Define::LEADER_BOARD_LEVEL));
    OverlayLayer::SetText(
        root, "panelGames/panelLeaderboard/txtLeaderboardEntry",
        best == profile.bestScores.end()
            ? "<color=#8c96c8>" + Localised("Games Service No Level", "No level reported yet") + "</color>"
            : engine::Format(Localised("Games Service Best Level", "Best: <color=#ffea78>level {0}</color>"),
                             best->second));
    const std::string unlockedText = Localised("Games Service Unlocked", "unlocked");
    const std::string lockedText = Localised("Games Service Locked", "locked");
    engine::Node* grid = root.Find("panelGames/gridAchievements");
    int unlocked = 0;
    for (int i = 0; i < 23; ++i) {
        // The index runs from 0 to 22, giving levels 100 to 2300.
        const int level = (i + 1) * 100;
        const auto found = profile.achievements.find(std::string(Define::AchievementForLevel(level)));
        // Partial progress counts as locked: an entry at 99.0 is not done, one at 100.0 is.
        const bool done = found != profile.achievements.end() && found->second >= 100.0;
        // Counted before the item is made, so the total below stays right even when the grid or
        // the item template is missing.
        unlocked += done ? 1 : 0;
        engine::Node* item = grid != nullptr ? world().Instantiate(kItemTemplate, grid) : nullptr;
        if (item == nullptr) continue;
        item->SetName(fmt::format("achievement{}", level));
        // Fills the grid row by row, five to a row. Index 0 lands at x = -216 + 280 = 64 and y =
        // -54; index 22 is column 2 of row 4, so x = 216 - 216 + 280 = 280 and y = -432 - 54 =
        // -486.
        item->SetAnchoredPosition({kCell * static_cast<float>(i % kColumns) - kCell * (kColumns - 1) / 2.0F + 280.0F,
                                   -kCell * static_cast<float>(i / kColumns) - kCell / 2.0F});
        OverlayLayer::SetText(*item, "txtLevel", std::to_string(level));
        OverlayLayer::SetText(*item, "txtState", done ? "<color=#1b2138>" + unlockedText + "</color>" : lockedText);
        if (auto* image = item->GetComponent<engine::Image>()) {
            image->color = done ? engine::Color::Rgba8(255, 234, 120) : engine::Color::Rgba8(49, 58, 86);
        }
        // Replaces the plain number set above with a dark one that stays readable on the bright
        // unlocked tile.
        if (done) OverlayLayer::SetText(*item, "txtLevel", fmt::format("<color=#1b2138>{}</color>", level));
    }
    OverlayLayer::SetText(root, "panelGames/txtAchievements",
                          engine::Format(Localised("Games Service Achievements", "Achievements: {0} of {1} unlocked"),
                                         unlocked, 23));
}

void GamesServiceScreen::Close() {
    // The check makes a second call harmless, for example from Open after the close button was
    // pressed in the same frame.
    if (!node()->destroyPending()) node()->Destroy();
}

void GamesServiceScreen::Update(float) { OverlayLayer::KeepOnTop(*node()); }
