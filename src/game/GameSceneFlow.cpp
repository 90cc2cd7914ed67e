// The clear, the level-to-level buttons, the back key and the side buttons of GameScene.
#include <fmt/format.h>

#include <algorithm>

#include "board/Board.h"
#include "engine/Animator.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Sequence.h"
#include "engine/TweenManager.h"
#include "engine/World.h"
#include "game/ClearTime.h"
#include "game/GameLaunch.h"
#include "game/GameScene.h"
#include "game/StageProgress.h"
#include "game/popups/AllClearPopup.h"
#include "game/popups/ExitPopup.h"
#include "game/popups/GiftPopup.h"
#include "game/popups/NetworkPopup.h"
#include "game/popups/PromoPopup.h"
#include "game/popups/ReviewPopup.h"
#include "game/popups/ShopPopup.h"
#include "platform/PreferenceStore.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "player/SettingPopup.h"
#include "player/SFXManager.h"
#include "services/AdsManager.h"
#include "services/ConfigManager.h"
#include "services/GameCenterManager.h"
#include "services/GamesServiceScreen.h"
#include "services/QeNative.h"
#include "shell/PrefabPool.h"
#include "shell/QeAnalytics.h"
#include "shell/QePopup.h"
#include "tournament/TournamentClient.h"

namespace {

template <class T>
QePopup* Make(const std::string& entry, engine::Node* parent) {
    return QePopup::Create<T>(entry, parent);
}

// The maker's social page: the app link when the app is installed, else the web page.
constexpr std::string_view kSocialAppLink = "fb://page/quillmere";
constexpr std::string_view kSocialWebPage = "https://www.facebook.com/quillmere";
constexpr int kMaxHintFlies = 10;


}  // namespace

void GameScene::OnGameFinished() {
    GameData* data = GameData::Instance();
    if (data->IsGameFinished) return;  // one clear per level start
    data->IsGameFinished = true;
    ++levelsCleared_;
    engine::LogInfo("quillmere: level {} cleared ({} links)", data->stage, data->flowCount);
    HideRestart();
    platform::PreferenceStore* prefs = world().prefs;
    const std::int32_t stage = data->stage;
    StageProgress::RecordClear(prefs, stage);
    // There is no level above the last: the next-level button and the start label stop there.
    const std::int32_t next = std::min<std::int32_t>(stage + 1, Define::STAGE_MAX);
    Show("btnNextStage", stage < Define::STAGE_MAX);
    SetLevelLabel("txtNextStage", next);
    SetLevelLabel("txtStartStage", next);
    SetLabel("txtClearTime", ClearTimeText(NowMillis() - timeStartGame_));
    QeAnalytics::LogLevelCleared(stage);
    GameCenterManager::Instance()->ReportLeaderboardLevel(stage);
    SFXManager::Instance()->PlayEffect("Star", 1.4F);
    ReportAchievements();
    ChooseClearFollowUp();
    DestroyTutorial();
}

void GameScene::ReportAchievements() { GameCenterManager::Instance()->ReportLevelAchievement(GameData::Instance()->stage); }

void GameScene::ChooseClearFollowUp() {
    const std::int32_t stage = GameData::Instance()->stage;
    platform::PreferenceStore* prefs = world().prefs;
    if (stage == Define::STAGE_MAX) {
        OpenPopup(PrefabPool::Instance()->POPUP_ALL_STAGE_CLEAR, Make<AllClearPopup>, [this] {
            OnClickExitGame();
            OnClickPromoIcon();
        });
        return;
    }
    if (stage % 100 == 0 && !StageProgress::GiftTaken(prefs, stage)) {
        ShowGiftPopup(stage);
        return;
    }
    const ConfigManager* config = ConfigManager::Instance();
    const std::int32_t reviewed = prefs != nullptr ? prefs->GetInt(PrefKeys::ReviewedId, 0) : 0;
    if (stage >= config->REVIEW_POPUP_LEVEL && reviewed != config->REVIEW_POPUP_ID) {
        ShowReviewPopup();
        return;
    }
    (void)AdsManager::Instance()->ShowInterstitial(Placement::Game, {}, "Game_Clear");
}

bool GameScene::PopupStarting() const {
    for (const auto& [entry, handle] : openedPopups_) {
        engine::Node* n = handle.Get();
        const QePopup* popup = n != nullptr && !n->destroyPending() ? n->GetComponent<QePopup>() : nullptr;
        if (popup == nullptr || popup->isClosed) continue;
        const auto& open = QePopup::listPopup();
        if (std::find(open.begin(), open.end(), popup) == open.end()) return true;
    }
    return false;
}

std::vector<std::string> GameScene::PopupsToWarm() const {
    const PrefabPool* pool = PrefabPool::Instance();
    const GameData* data = GameData::Instance();
    if (ShowsToStay("uiDailyMap")) return {pool->POPUP_SETTING, pool->POPUP_INTERNET};
    if (data->currentGameMode == GameData::Screen::ClassicGame && board() != nullptr)
        return {pool->POPUP_SHOP, pool->POPUP_REVIEW, pool->POPUP_GIFT, pool->POPUP_ALL_STAGE_CLEAR};
    if (!DoorOpened()) return {pool->POPUP_EXIT};
    return {};
}

bool GameScene::ScreenStill() const {
    engine::Node* canvas = Element("animCanvas");
    const auto* animator = canvas != nullptr ? canvas->GetComponent<engine::Animator>() : nullptr;
    if (animator != nullptr && animator->IsPlaying()) return false;
    if (QePopup::GetPopupCount() > 0 || PopupStarting()) return false;
    // The board's intro and finish outlast the screen's clip.
    if (const Board* b = board(); b != nullptr && b->Moving()) return false;
    // Hint flies and popups still closing show in the popup layer (the warm holder never does).
    if (const engine::Node* layer = Element("uiPopup")) {
        for (const engine::Node* child : layer->children()) {
            if (child->activeSelf() && !child->destroyPending()) return false;
        }
    }
    return true;
}

QePopup* GameScene::OpenPopup(const std::string& entry,
                              const std::function<QePopup*(const std::string&, engine::Node*)>& make,
                              std::function<void()> onClose) {
    if (engine::Node* shown = openedPopups_[entry].Get(); shown != nullptr && !shown->destroyPending()) {
        const QePopup* popup = shown->GetComponent<QePopup>();
        if (popup != nullptr && !popup->isClosed) return nullptr;  // already open (or opening)
    }
    QePopup* popup = make(entry, Element("uiPopup"));
    if (popup == nullptr) return nullptr;
    popup->onClose = std::move(onClose);
    openedPopups_[entry] = popup->node();
    return popup;
}

void GameScene::ShowGiftPopup(std::int32_t level) {
    lastGiftLevel_ = level;
    if (QePopup* popup = OpenPopup(PrefabPool::Instance()->POPUP_GIFT, Make<GiftPopup>, [this] { RefreshHintCount(1); })) {
        static_cast<GiftPopup*>(popup)->SetLevel(level);
    }
}

void GameScene::ShowReviewPopup() { OpenPopup(PrefabPool::Instance()->POPUP_REVIEW, Make<ReviewPopup>); }

void GameScene::ShowNetworkPopup() { OpenPopup(PrefabPool::Instance()->POPUP_INTERNET, Make<NetworkPopup>); }

void GameScene::RefreshHintCount(std::int32_t increaseCount) {
    SetLabel("txtHintCount", std::to_string(std::max(0, GameData::Instance()->HintCount())));
    const int flies = std::min(increaseCount, kMaxHintFlies);
    engine::Node* layer = Element("uiPopup");
    engine::Node* target = Element("btnHint");
    if (flies <= 0 || layer == nullptr) return;
    const engine::Vec3 to = target != nullptr ? target->WorldPosition() : engine::Vec3{};
    for (int i = 0; i < flies; ++i) {
        engine::Node* fly = PrefabPool::Create(PrefabPool::Instance()->EFFECT_HINT_FLY, layer);
        if (fly == nullptr) return;
        ++hintFliesStarted_;
        fly->SetActive(false);
        const engine::Vec2 local = layer->InverseTransformPoint({to.x, to.y});
        engine::NodeHandle handle(fly);
        engine::TweenManager& tweens = world().tweens();
        engine::Sequence& seq = tweens.CreateSequence();
        seq.AppendInterval(0.2F * static_cast<float>(i));
        seq.AppendCallback([handle] {
            if (engine::Node* n = handle.Get()) n->SetActive(true);
        });
        seq.AppendInterval(0.5F);
        seq.Append(tweens.MoveTo(*fly, {local.x, local.y, 0.0F}, 1.0F).SetEase(engine::Ease::InBack));
        seq.AppendInterval(0.5F);
        seq.AppendCallback([handle] {
            if (engine::Node* n = handle.Get()) n->Destroy();
        });
    }
}

void GameScene::OnClickNextStage() {
    GameData* data = GameData::Instance();
    if (!data->IsGameFinished || data->stage >= Define::STAGE_MAX || !Shows("btnNextStage")) return;
    if (QePopup::GetPopupCount() > 0 && data->stage >= Define::STAGE_MAX) return;
    Show("btnNextStage", false);
    data->stage += 1;
    StartGame();
}

void GameScene::OnClickRestart() {
    Show("panelFail", false);
    isRestart_ = true;
    HideRestart();
    const GameData* data = GameData::Instance();
    if (data->currentGameMode == GameData::Screen::ClassicGame) {
        StartGame();
    } else if (data->currentGameMode == GameData::Screen::TournamentGame && !data->IsGameFinished) {
        // A cleared round waits for the next one; only a round being played restarts.
        StartTournament();
    }
}

void GameScene::OnClickExitGame() {
    // While the finish report is outstanding the run is no longer the player's to drop.
    if (TournamentClient::Instance()->isReporting) return;
    Show("panelFail", false);
    HideRestart();
    Show("btnNextStage", false);
    GameData* data = GameData::Instance();
    data->IsGameFinished = true;
    if (Board* b = board()) {
        // The old board slides out and goes 0.3 s later; a board started meanwhile is
        // another node and stays.
        engine::Node* old = b->node();
        // A turn still running (the intro, or the finish of a board cleared a moment ago)
        // ends at once: the board leaves standing still, drawn as it is, not turned a
        // fraction of a degree more every frame of its way out.
        world().tweens().KillTweens(old, true);
        world().tweens().AnchorPosTo(*old, {800.0F, old->anchoredPosition().y}, 0.2F).SetEase(engine::Ease::InQuad);
        b->CleanFlat();
        engine::NodeHandle gone(old);
        CallLater(0.3F, [gone] {
            engine::Node* n = gone.Get();
            if (n == nullptr || n->destroyPending()) return;
            if (auto* doomed = n->GetComponent<Board>()) {
                doomed->Destroy();
            } else {
                n->Destroy();
            }
        });
        board_ = engine::NodeHandle();
    }
    if (data->currentGameMode == GameData::Screen::ClassicGame) {
        data->currentGameMode = GameData::Screen::LevelMap;
        PlayTransition("Level Play To Stage");
    } else if (data->currentGameMode == GameData::Screen::TournamentGame) {
        LeaveTournamentRun();
    }
    DestroyTutorial();
}

void GameScene::OnBackKey() {
    if (PopupStarting()) return;  // the popup opened this frame takes the next back key
    // The finish report's indicator is up: the answer decides what comes next.
    if (TournamentClient::Instance()->isReporting) return;
    if (QePopup::GetPopupCount() > 0) {
        QePopup::BackButtonPressed();
        return;
    }
    // The games-service screen stands in for the phone's own screen, which the back key closes.
    if (GamesServiceScreen* games = GamesServiceScreen::Current()) {
        games->Close();
        return;
    }
    const GameData* data = GameData::Instance();
    if (ShowsToStay("uiDailyMap")) {
        CloseDoor();
        return;
    }
    if (ShowsToStay("leaderBoard")) {
        OnClickTournamentExitToLevelMap();
        return;
    }
    if (data->currentGameMode == GameData::Screen::ClassicGame ||
        data->currentGameMode == GameData::Screen::TournamentGame) {
        OnClickExitGame();
        return;
    }
    if (!DoorOpened()) {
        if (OpenPopup(PrefabPool::Instance()->POPUP_EXIT, Make<ExitPopup>) == nullptr && GameLaunch::Current().quit) {
            // With no exit popup to ask, the back key on the door quits.
            engine::LogInfo("quillmere: back on the door with no exit popup: quitting");
            GameLaunch::Current().quit();
        }
    }
}

void GameScene::OnClickHint() {
    const GameData* data = GameData::Instance();
    // No hints in a tournament: the control is hidden in the lobby and the rounds, the key does nothing.
    if (data->currentGameMode == GameData::Screen::TournamentGame || Shows("leaderBoard")) return;
    Board* b = board();
    if (DoorOpened() && data->currentGameMode == GameData::Screen::ClassicGame && b != nullptr && b->UseHint()) {
        Show("panelFail", false);
        QeAnalytics::LogHintSpent();
        return;
    }
    OnClickShop();
    SFXManager::Instance()->PlayButtonEffect();
}

void GameScene::OnClickShop() { OpenPopup(PrefabPool::Instance()->POPUP_SHOP, Make<ShopPopup>); }

void GameScene::OnClickFBLike() {
    AdsManager::Instance()->isPauseAdsProtected = true;
    (void)QeNative::Instance()->OpenUrl(QeNative::IsFacebookAppInstalled() ? kSocialAppLink : kSocialWebPage);
    if (platform::PreferenceStore* prefs = world().prefs; prefs != nullptr && prefs->GetInt(PrefKeys::FacebookLike, 0) == 0) {
        prefs->SetInt(PrefKeys::FacebookLike, 1);
    }
}

void GameScene::OnClickGameCenter() { GameCenterManager::Instance()->ShowLeaderBoard(); }

void GameScene::OnClickSettings() { OpenPopup(PrefabPool::Instance()->POPUP_SETTING, Make<SettingPopup>); }

void GameScene::OnClickPromoIcon() { OpenPopup(PrefabPool::Instance()->POPUP_MORE_GAMES, Make<PromoPopup>); }

void GameScene::OnClickShare() { QeNative::Instance()->ShareTextNative(QeNative::ShareMessage()); }
