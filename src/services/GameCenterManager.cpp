/*
 * Signs in to the games service and passes leaderboard and achievement reports on to it, asking
 * PlatformServices for the backend at each use instead of keeping a pointer. Start tries an
 * automatic sign-in unless the stored failure flag is set; ShowLeaderBoard ignores that flag and
 * clears it once its own sign-in succeeds. Both report methods go through IsSignedIn first, which
 * also covers a missing service. Sign-in answers come back through callbacks that check alive_, so
 * one arriving after the manager is gone does nothing.
 */
#include "services/GameCenterManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/GamesService.h"
#include "platform/PreferenceStore.h"
#include "player/Define.h"
#include "player/PrefKeys.h"
#include "services/AdsManager.h"
#include "services/PlatformServices.h"

namespace {

platform::GamesService* TheService() { return PlatformServices::Installed().gamesService; }

void StoreFailed(bool failed) {
    engine::World* world = engine::World::Current();
    if (world != nullptr && world->prefs != nullptr) world->prefs->SetInt(PrefKeys::GameCenterFail, failed ? 1 : 0);
}

void ProtectFromReturnAd() { AdsManager::Instance()->isPauseAdsProtected = true; }

}  // namespace

void GameCenterManager::Start() {
    if (!IsTheInstance()) return;
    platform::GamesService* service = TheService();
    if (service == nullptr) {
        engine::LogWarning("GameCenterManager: no games service installed; no sign-in");
        return;
    }
    service->Activate();
    const platform::PreferenceStore* prefs = world().prefs;
    if (prefs != nullptr && prefs->GetInt(PrefKeys::GameCenterFail, 0) != 0) return;
    ProtectFromReturnAd();
    std::weak_ptr<bool> alive = alive_;
    service->Authenticate([alive](bool ok) {
        if (!alive.expired()) StoreFailed(!ok);
    });
}

void GameCenterManager::ShowLeaderBoard() {
    // Set ahead of both branches, since the sign-in as well as the leaderboard may take the player
    // out of the app.
    ProtectFromReturnAd();
    platform::GamesService* service = TheService();
    if (service == nullptr) {
        engine::LogWarning("GameCenterManager: no games service installed; no leaderboard");
        return;
    }
    if (service->IsAuthenticated()) {
        service->ShowLeaderboardUI();
        return;
    }
    engine::LogInfo("Social not authenticated");
    std::weak_ptr<bool> alive = alive_;
    service->Authenticate([alive](bool ok) {
        if (alive.expired()) return;
        // A failure here leaves the stored flag as it was; only a success changes it.
        if (!ok) {
            engine::LogInfo("Failed to authenticate");
            return;
        }
        StoreFailed(false);
        engine::LogInfo("Authenticated, checking achievements");
        // Fetched again, because the installed backend can have changed by the time the answer
        // arrives.
        if (platform::GamesService* s = TheService()) s->ShowLeaderboardUI();
    });
}

bool GameCenterManager::IsSignedIn() const {
    const platform::GamesService* service = TheService();
    return service != nullptr && service->IsAuthenticated();
}

void GameCenterManager::ReportLeaderboardLevel(std::int32_t level) {
    if (!IsSignedIn()) return;
    TheService()->ReportScore(level, Define::LEADER_BOARD_LEVEL, {});
}

void GameCenterManager::ReportLevelAchievement(std::int32_t level) {
    if (!IsSignedIn()) return;
    const std::string_view id = Define::AchievementForLevel(level);
    if (!id.empty()) TheService()->ReportProgress(id, 100.0, {});
}
