#include "services/GamesServiceScreen.h"

#include <fmt/format.h>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/local/LocalGamesService.h"
#include "player/Define.h"
#include "services/OverlayLayer.h"

namespace {

constexpr std::string_view kTemplate = "Templates/GAMES_SERVICE_SCREEN";
constexpr std::string_view kItemTemplate = "Templates/GAMES_SERVICE_ACHIEVEMENT";
constexpr int kColumns = 5;
constexpr float kCell = 108.0F;

}  // namespace

GamesServiceScreen* GamesServiceScreen::Current() {
    engine::World* world = engine::World::Current();
    if (world == nullptr) return nullptr;
    for (engine::Node* root : world->roots()) {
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
    root->survivesSceneSwitch = true;
    auto* screen = root->AddComponent<GamesServiceScreen>();
    screen->Fill(profile);
    if (engine::Button* close = OverlayLayer::ButtonAt(*root, "panelGames/btnGamesClose")) {
        close->onClick.Add([screen] { screen->Close(); });
    }
    OverlayLayer::KeepOnTop(*root);
    return screen;
}

void GamesServiceScreen::Fill(const platform::LocalGamesProfile& profile) {
    engine::Node& root = *node();
    OverlayLayer::SetText(root, "panelGames/txtPlayer",
                          profile.playerName.empty() ? "Not signed in"
                                                     : fmt::format("Signed in as {}", profile.playerName));
    const auto best = profile.bestScores.find(std::string(Define::LEADER_BOARD_LEVEL));
    OverlayLayer::SetText(root, "panelGames/panelLeaderboard/txtLeaderboardEntry",
                          best == profile.bestScores.end()
                              ? "<color=#8c96c8>No level reported yet</color>"
                              : fmt::format("Best: <color=#ffea78>level {}</color>", best->second));
    engine::Node* grid = root.Find("panelGames/gridAchievements");
    int unlocked = 0;
    for (int i = 0; i < 23; ++i) {
        const int level = (i + 1) * 100;
        const auto found = profile.achievements.find(std::string(Define::AchievementForLevel(level)));
        const bool done = found != profile.achievements.end() && found->second >= 100.0;
        unlocked += done ? 1 : 0;
        engine::Node* item = grid != nullptr ? world().Instantiate(kItemTemplate, grid) : nullptr;
        if (item == nullptr) continue;
        item->SetName(fmt::format("achievement{}", level));
        item->SetAnchoredPosition({kCell * static_cast<float>(i % kColumns) - kCell * (kColumns - 1) / 2.0F + 280.0F,
                                   -kCell * static_cast<float>(i / kColumns) - kCell / 2.0F});
        OverlayLayer::SetText(*item, "txtLevel", std::to_string(level));
        OverlayLayer::SetText(*item, "txtState", done ? "<color=#1b2138>unlocked</color>" : "locked");
        if (auto* image = item->GetComponent<engine::Image>()) {
            image->color = done ? engine::Color::Rgba8(255, 234, 120) : engine::Color::Rgba8(49, 58, 86);
        }
        if (done) OverlayLayer::SetText(*item, "txtLevel", fmt::format("<color=#1b2138>{}</color>", level));
    }
    OverlayLayer::SetText(root, "panelGames/txtAchievements", fmt::format("Achievements: {} of 23 unlocked", unlocked));
}

void GamesServiceScreen::Close() {
    if (!node()->destroyPending()) node()->Destroy();
}

void GamesServiceScreen::Update(float) { OverlayLayer::KeepOnTop(*node()); }
