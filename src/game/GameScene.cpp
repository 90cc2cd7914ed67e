#include "game/GameScene.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "board/Board.h"
#include "board/SpritePool.h"
#include "board/StageFile.h"
#include "board/StageLoader.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PicturePlan.h"
#include "engine/PicturePreparer.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "game/Door.h"
#include "game/GameLaunch.h"
#include "game/StageButton.h"
#include "game/StageProgress.h"
#include "game/StageScroll.h"
#include "game/popups/PopupWarmer.h"
#include "game/popups/ShopPopup.h"
#include "platform/WallClock.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/MusicManager.h"
#include "player/SFXManager.h"
#include "services/AdsManager.h"
#include "shell/LocalizedLabel.h"
#include "shell/PopupPictures.h"
#include "shell/PrefabPool.h"
#include "shell/QePopup.h"
#include "shell/ScreenInfo.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentClock.h"

GameScene* GameScene::Instance = nullptr;

namespace {

// The elements the controller drives, found by name below its node.
constexpr std::array<std::string_view, 26> kElements = {
    "gameParent",    "uiParent",      "uiPopup",   "adsPivot",      "uiDailyMap",  "txtStartStage",
    "animCanvas",    "btnNextStage",  "txtNextStage", "txtClearTime", "panelFail",  "btnRestart",
    "animRestart",   "txtHintCount",  "imgGameButton", "btnShop",     "btnHint",     "txtStage",
    "txtLink",       "leaderBoard",   "tournamentCountDown", "btnExit", "panelDoor",
    "txtTournamentPlayTime", "txtTournamentRound", "txtFail"};

struct Action {
    std::string_view name;
    void (GameScene::*run)();
};
constexpr std::array<Action, 13> kActions = {{
    {"OnClickNextStage", &GameScene::OnClickNextStage},
    {"OnClickRestart", &GameScene::OnClickRestart},
    {"OnClickExitGame", &GameScene::OnClickExitGame},
    {"OnClickHint", &GameScene::OnClickHint},
    {"OnClickShop", &GameScene::OnClickShop},
    {"OnClickFBLike", &GameScene::OnClickFBLike},
    {"OnClickGameCenter", &GameScene::OnClickGameCenter},
    {"OnClickSettings", &GameScene::OnClickSettings},
    {"OnClickPromoIcon", &GameScene::OnClickPromoIcon},
    {"OnClickShare", &GameScene::OnClickShare},
    {"OnClickTournamentJoin", &GameScene::OnClickTournamentJoin},
    {"OnClickTournamentExitToLevelMap", &GameScene::OnClickTournamentExitToLevelMap},
    {"OnClickTournamentPlay", &GameScene::OnClickTournamentPlay},
}};


}  // namespace

bool GameScene::IsActionName(std::string_view name) {
    return std::any_of(kActions.begin(), kActions.end(), [name](const Action& a) { return a.name == name; });
}

bool GameScene::RunAction(std::string_view name) {
    for (const Action& a : kActions) {
        if (a.name == name) {
            (this->*a.run)();
            return true;
        }
    }
    return false;
}

void GameScene::Awake() {
    Instance = this;
    FindElements();
    BindButtons();
    if (engine::Node* bar = Element("uiParent")) topBar_.Bind(*bar, {"btnExit", "btnGameCenter"}, {"btnShop", "btnShare"});
    SetUp();
    auto* warmer = node()->AddComponent<PopupWarmer>();
    warmer->layer = Element("uiPopup");
    warmer->want = [this] { return PopupsToWarm(); };
    // Added after the popups' warmer, so it updates after it: each still frame prepares one
    // picture of either. On the map the board of its current level goes first (a level
    // press is the likeliest there); otherwise boards take the frames popups leave. Neither
    // warms while the map's grid moves (a fling coasting on): those frames are seen.
    auto* boards = node()->AddComponent<BoardWarmer>();
    boards->area = Element("gameParent");
    boards->controls = Element("uiParent");
    boards->want = [this] { return BoardLooksToWarm(); };
    const auto boardsFirst = [this, boards] { return boards->WarmingFirst() && ShowsToStay("uiDailyMap"); };
    boards->still = [this, warmer, boardsFirst] {
        return !MapMoving() && ScreenStill() && (boardsFirst() || !warmer->Busy());
    };
    warmer->still = [this, boardsFirst] { return !MapMoving() && ScreenStill() && !boardsFirst(); };
}

void GameScene::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void GameScene::FindElements() {
    // Depth first, first match wins: the scene template names each element once.
    std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
        const std::string& name = n.name();
        if (std::find(kElements.begin(), kElements.end(), name) != kElements.end() && !elements_.contains(name)) {
            elements_[name] = &n;
        }
        // The lobby below leaderBoard has elements of its own (its popup layer).
        if (name == "leaderBoard") return;
        for (engine::Node* child : n.children()) walk(*child);
    };
    walk(*node());
    for (std::string_view name : kElements) {
        if (!elements_.contains(std::string(name)) && name != "leaderBoard" && name != "tournamentCountDown" &&
            name != "uiDailyMap" && name != "btnExit" && name != "panelDoor" && name != "animRestart" &&
            name != "txtTournamentPlayTime" && name != "txtTournamentRound") {
            engine::LogWarning("GameScene: the scene has no view element \"{}\"", name);
        }
    }
}

void GameScene::BindButtons() {
    std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
        if (auto* button = n.GetComponent<engine::Button>(); button != nullptr && !button->action.empty()) {
            const std::string action = button->action;
            if (IsActionName(action)) {
                engine::NodeHandle self(node());
                button->onClick.Add([this, self, action] {
                    if (self.Alive()) RunAction(action);
                });
            }
        }
        for (engine::Node* child : n.children()) walk(*child);
    };
    walk(*node());
}

engine::Node* GameScene::Element(std::string_view name) const {
    auto it = elements_.find(std::string(name));
    return it == elements_.end() ? nullptr : it->second.Get();
}

void GameScene::Show(std::string_view name, bool shown) {
    engine::Node* n = Element(name);
    if (n == nullptr) return;
    n->SetActive(shown);
    if (topBar_.Holds(name)) topBar_.Place();
}

bool GameScene::Shows(std::string_view name) const {
    engine::Node* n = Element(name);
    return n != nullptr && n->activeInHierarchy();
}

bool GameScene::ShowsToStay(std::string_view name) const {
    if (!Shows(name)) return false;
    struct Leaving {
        std::string_view clip;
        std::string_view panel;
    };
    // The panels these clips keep active while they move off, until the clip's end.
    static constexpr std::array<Leaving, 2> kLeaving = {{
        {"Stage To Tournament Lobby", "uiDailyMap"},
        {"Tournament Lobby To Stage", "leaderBoard"},
    }};
    engine::Node* canvas = Element("animCanvas");
    const auto* animator = canvas != nullptr ? canvas->GetComponent<engine::Animator>() : nullptr;
    if (animator == nullptr || !animator->IsPlaying()) return true;
    return std::none_of(kLeaving.begin(), kLeaving.end(), [&](const Leaving& leaving) {
        return leaving.clip == animator->currentState() && leaving.panel == name;
    });
}

void GameScene::SetLabel(std::string_view name, const std::string& text) {
    if (engine::Node* n = Element(name)) {
        if (auto* label = n->GetComponent<engine::Label>()) label->text = text;
    }
}

void GameScene::SetLevelLabel(std::string_view name, std::int32_t level) {
    engine::Node* n = Element(name);
    if (n == nullptr) return;
    if (auto* localized = n->GetComponent<LocalizedLabel>()) {
        localized->SetTerm("Level Number", level);  // "lv. {0}" in English
    } else if (auto* label = n->GetComponent<engine::Label>()) {
        label->text = fmt::format("lv. {}", level);
    }
}

void GameScene::PlayTransition(std::string_view clip) {
    engine::Node* canvas = Element("animCanvas");
    auto* animator = canvas != nullptr ? canvas->GetComponent<engine::Animator>() : nullptr;
    if (animator != nullptr) animator->Play(clip);
}

void GameScene::PlayRestartAnimation(std::string_view clip) {
    engine::Node* n = Element("animRestart");
    if (n == nullptr) n = Element("btnRestart");
    auto* animator = n != nullptr ? n->GetComponent<engine::Animator>() : nullptr;
    if (animator != nullptr && animator->HasState(clip)) animator->Play(clip);
}

std::int64_t GameScene::NowMillis() const {
    const platform::WallClock* clock = world().wallClock;
    return clock != nullptr ? clock->NowUnixMillis() : 0;
}

bool GameScene::DoorOpened() const {
    if (Door::Instance != nullptr) return Door::Instance->isDoorOpened;
    return GameData::Instance()->currentGameMode != GameData::Screen::Door;
}

void GameScene::CloseDoor() {
    if (Door::Instance != nullptr) {
        Door::Instance->DoorClose();
        return;
    }
    GameData::Instance()->currentGameMode = GameData::Screen::Door;
    PlayTransition("Door Close");
}

Board* GameScene::board() const {
    engine::Node* n = board_.Get();
    return n != nullptr && !n->destroyPending() ? n->GetComponent<Board>() : nullptr;
}

void GameScene::SetUp() {
    platform::PreferenceStore* prefs = world().prefs;
    SetLevelLabel("txtStartStage", StageProgress::NextLevel(prefs));
    GameData* data = GameData::Instance();
    if (data->HintCount() < 0) {
        engine::LogWarning("stored hint count {} is negative: using 0", data->HintCount());
        data->SetHintCount(0);
    }
    SetLabel("txtHintCount", std::to_string(data->HintCount()));
    if (engine::Node* icon = Element("imgGameButton")) {
        if (auto* image = icon->GetComponent<engine::Image>()) image->sprite = "Sprites/hud_games_service";
    }
    PlaceAboveBanner();
}

void GameScene::PlaceAboveBanner() {
    AdsManager* ads = AdsManager::Instance();
    ads->ShowBanner();
    const float pixels = ads->GetBannerHeight();
    engine::Node* pivot = Element("adsPivot");
    // Screen pixels to layout units: the canvas fills the screen height.
    const float unitsPerPixel = ScreenInfo::height > 0.0F ? ScreenInfo::canvasSize.y / ScreenInfo::height : 1.0F;
    const float y = pivot != nullptr ? pixels * unitsPerPixel : 0.0F;
    // The lobby too: its list and its play and close buttons stay clear of the banner.
    for (std::string_view name : {std::string_view("uiParent"), std::string_view("gameParent"),
                                  std::string_view("leaderBoard")}) {
        if (engine::Node* n = Element(name)) {
            n->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
            n->SetPivot({0.5F, 0.5F});
            n->SetSizeDelta({0.0F, -y});
            n->SetAnchoredPosition({0.0F, y / 2.0F});
        }
    }
}

void GameScene::OnEnable() {
    auto wire = [this](engine::VoidEventHandler& event, void (GameScene::*handler)()) {
        wired_.emplace_back(&event, event.Add([this, handler] { (this->*handler)(); }));
    };
    wire(Board::OnGameFinished, &GameScene::OnGameFinished);
    wire(Board::OnTournamentRoundCleared, &GameScene::OnTournamentRoundCleared);
    wire(TournamentClient::OnRewardDue, &GameScene::ShowTournamentReward);
    wire(TournamentClient::OnNetworkProblem, &GameScene::ShowNetworkPopup);
    wire(TournamentClock::OnTournamentEnded, &GameScene::OnTournamentEnded);
    wire(Board::OnLineLinked, &GameScene::OnLineLinked);
    wire(Board::OnGameFailed, &GameScene::OnGameFailed);
    wire(Board::OnLinkCountChanged, &GameScene::OnLinkCountChanged);
    wire(Board::OnHintUsed, &GameScene::OnHintUsed);
    hintBoughtId_ = ShopPopup::OnHintBought.Add([this](std::int32_t gained) { RefreshHintCount(gained); });
    stageClickedId_ = StageButton::OnStageClicked.Add([this](std::int32_t level) { OnStageClicked(level); });
}

void GameScene::OnDisable() {
    for (auto& [event, id] : wired_) event->Remove(id);
    wired_.clear();
    ShopPopup::OnHintBought.Remove(hintBoughtId_);
    StageButton::OnStageClicked.Remove(stageClickedId_);
}

void GameScene::Start() {
    MusicManager::Instance()->Play();
    // The silent join, one frame after the scene starts: a failure shows nothing.
    CallLater(0.0F, [this] { JoinTournamentServer(); });
    const GameLaunch& launch = GameLaunch::Current();
    if (launch.level > 0 || launch.fixedStage) {
        // Started on one level from the command line: through the open door straight into
        // it, so leaving it shows the map and the back key there closes the door.
        if (Door::Instance != nullptr) Door::Instance->DoorOpen();
        OnStageClicked(std::clamp<std::int32_t>(launch.level > 0 ? launch.level : 1, 1, Define::STAGE_MAX));
    } else if (launch.tournament) {
        OpenTournamentAtLaunch();
    } else if (Door::Instance == nullptr) {
        // A screen without a door goes straight to the player's next level.
        OnStageClicked(StageProgress::NextLevel(world().prefs));
    }
    // Otherwise the screen starts on the closed door ("Door Close", the canvas's first clip).
}

void GameScene::OnStageClicked(std::int32_t level) {
    GameData* data = GameData::Instance();
    // A level button pressed while a level plays or its board is being built is ignored.
    if (data->currentGameMode == GameData::Screen::ClassicGame && board() != nullptr && !data->IsGameFinished) {
        return;
    }
    const GameLaunch& launch = GameLaunch::Current();
    std::optional<Stage> stage = launch.fixedStage;
    if (!stage && world().resources == nullptr) return;
    if (!stage) stage = StageLoader::GetStageData(*world().resources, level);
    if (!stage) return;  // the loader logged the file and why; the map stays
    data->stage = std::clamp<std::int32_t>(level, 1, Define::STAGE_MAX);
    PlayTransition("Stage To LevelPlay");
    pendingStage_ = std::move(stage);
    StartGame();
}

bool GameScene::ReplaceBoard() {
    GameData* data = GameData::Instance();
    if (Board* old = board()) old->Destroy();
    board_ = engine::NodeHandle();
    data->flowCount = 0;
    if (!data->currentStageData) return false;
    engine::Node* created = PrefabPool::Create(PrefabPool::Instance()->GAME_BOARD, Element("gameParent"));
    if (created != nullptr) {
        created->SetLocalScale({1.0F, 1.0F, 1.0F});
        created->SetLocalPosition({0.0F, 0.0F, 0.0F});
        board_ = created;
    }
    return true;
}

void GameScene::StartGame() {
    GameData* data = GameData::Instance();
    data->IsGameFinished = false;
    data->currentGameMode = GameData::Screen::ClassicGame;
    if (pendingStage_) {
        data->currentStageData = std::move(pendingStage_);
        pendingStage_.reset();
    } else {
        const GameLaunch& launch = GameLaunch::Current();
        data->currentStageData = launch.fixedStage;
        if (!launch.fixedStage && world().resources != nullptr) {
            data->currentStageData = StageLoader::GetStageData(*world().resources, data->stage);
        }
    }
    if (!ReplaceBoard()) {
        engine::LogError("Level {} not played: no readable level file \"{}\"", data->stage,
                         StageLoader::EntryName(data->stage));
    }
    Show("txtStage", true);
    SetLevelLabel("txtStage", data->stage);
    RefreshLinkCount();
    RefreshHintCount(0);
    Show("panelFail", false);
    HideRestart();
    Show("btnNextStage", false);
    SetLabel("txtClearTime", "");
    if (!isRestart_) timeStartGame_ = NowMillis();
    isRestart_ = false;
    // The overlay is the board's sibling above it, not its child: it stays upright while
    // the board turns, so it goes with the board it was made for.
    if (engine::Node* old = tutorialLayer_.Get()) old->Destroy();
    tutorialLayer_ = engine::NodeHandle();
    isTutorial_ = (data->stage == 1 || data->stage == 2) && !GameLaunch::Current().fixedStage;
    if (isTutorial_) {
        tutorialIndex_ = 1;
        const std::string& entry = data->stage == 1 ? PrefabPool::Instance()->TUTORIAL_1 : PrefabPool::Instance()->TUTORIAL_2;
        if (board_.Alive()) tutorialLayer_ = PrefabPool::Create(entry, Element("gameParent"));
    }
    Show("btnHint", !isTutorial_);
    // The level screen's own pictures (its buttons and badges) and the overlay's, at the
    // size they are drawn, in the frame that builds the board (unless the map has got them
    // ready): otherwise the first frame of the intro rasterised them. Only the switched-on
    // ones: what the intro shows.
    if (engine::PicturePreparer* pictures = world().pictures) {
        engine::PicturePlan plan;
        if (const engine::Node* ui = Element("uiParent")) {
            for (const engine::Node* child : ui->children()) plan.AddShown(*child);
        }
        plan.PrepareAll(*pictures);
        if (engine::Node* tutorial = tutorialLayer_.Get()) PopupPictures::Prepare(world(), *tutorial);
    }
    SFXManager::Instance()->PlayEffect("Start", 0.0F);
}

bool GameScene::MapMoving() {
    if (world().frameCount() == mapReadFrame_) return mapMoved_;
    mapReadFrame_ = world().frameCount();
    const StageScroll* map = StageScroll::Shown(world());
    const float offset = map != nullptr && map->grid != nullptr ? map->grid->offset() : 0.0F;
    mapMoved_ = std::abs(offset - lastMapOffset_) > 0.01F;
    lastMapOffset_ = offset;
    return mapMoved_;
}

std::optional<BoardWarmer::Look> GameScene::LevelLook(std::int32_t level) {
    if (auto known = levelLooks_.find(level); known != levelLooks_.end()) return known->second;
    if (levelLooks_.size() >= 8) levelLooks_.clear();  // the levels asked for lately suffice
    std::optional<BoardWarmer::Look>& look = levelLooks_[level];
    if (world().resources == nullptr) return look;
    // One read per level asked: a missing or broken file is the loader's one log line.
    if (const auto stage = StageLoader::GetStageData(*world().resources, level)) {
        const PrefabPool* pool = PrefabPool::Instance();
        std::string overlay;
        if (level == 1) overlay = pool->TUTORIAL_1;
        if (level == 2) overlay = pool->TUTORIAL_2;
        look = BoardWarmer::Look{stage->boardSize, static_cast<std::int32_t>(stage->lines.size()), overlay, true};
    }
    return look;
}

std::vector<BoardWarmer::Look> GameScene::BoardLooksToWarm() {
    const GameData* data = GameData::Instance();
    // Levels start from the map, which the door opens onto; --level-file plays one level.
    const bool onDoor = !DoorOpened() && data->currentGameMode == GameData::Screen::Door;
    if ((!onDoor && !ShowsToStay("uiDailyMap")) || GameLaunch::Current().fixedStage) return {};
    std::vector<BoardWarmer::Look> looks;
    const auto current = LevelLook(StageProgress::NextLevel(world().prefs));
    if (current) looks.push_back(*current);
    // Then every size, nearest first, with the star untinted (its pair colours are tints
    // made without rasterising at the start): first with a pair a row (what most levels
    // of a size have), then with as many pairs as the pool has colours and symbols (a pair
    // beyond them reuses them from the start).
    const SpritePool* pool = SpritePool::Instance();
    const auto allPairs =
        static_cast<std::int32_t>(std::max<std::size_t>({1, pool->cellColor.size(), pool->cellSymbol.size()}));
    const std::int32_t near = current ? current->boardSize : StageFile::kMinBoardSize;
    std::vector<std::int32_t> sizes;
    for (std::int32_t n = StageFile::kMinBoardSize; n <= StageFile::kMaxBoardSize; ++n) sizes.push_back(n);
    std::stable_sort(sizes.begin(), sizes.end(),
                     [near](std::int32_t a, std::int32_t b) { return std::abs(a - near) < std::abs(b - near); });
    for (const std::int32_t n : sizes) looks.push_back(BoardWarmer::Look{n, std::min(n, allPairs), {}, false});
    for (const std::int32_t n : sizes) looks.push_back(BoardWarmer::Look{n, allPairs, {}, false});
    // Last, the tutorial overlays of levels 1 and 2 for a player who comes back to them.
    for (const std::int32_t level : {1, 2}) {
        if (const auto look = LevelLook(level)) looks.push_back(BoardWarmer::Look{look->boardSize, look->pairs, look->overlay, false});
    }
    return looks;
}

void GameScene::RefreshLinkCount() {
    const GameData* data = GameData::Instance();
    if (!data->currentStageData) return;
    SetLabel("txtLink", fmt::format("{}/{}", data->flowCount, data->currentStageData->lines.size()));
}

void GameScene::OnLinkCountChanged() { RefreshLinkCount(); }

void GameScene::OnHintUsed() { RefreshHintCount(0); }

void GameScene::HideRestart() {
    if (!Shows("btnRestart")) return;
    PlayRestartAnimation("New State");
    Show("btnRestart", false);
}

void GameScene::AnimRestart() { PlayRestartAnimation("Replay go"); }

void GameScene::OnLineLinked() {
    if (isTutorial_ && tutorialLayer_.Alive()) {
        ++tutorialIndex_;
        if (auto* animator = tutorialLayer_.Get()->GetComponent<engine::Animator>()) {
            animator->Play(fmt::format("Tutor {}-{}", GameData::Instance()->stage, tutorialIndex_));
        }
        return;
    }
    if (!Shows("btnRestart")) Show("btnRestart", true);
}

void GameScene::OnGameFailed() {
    // The panel names only what the player can do here: where the hint button is
    // hidden (tutorial levels, tournament rounds) it offers the restart alone.
    if (engine::Node* n = Element("txtFail")) {
        if (auto* localized = n->GetComponent<LocalizedLabel>()) {
            localized->SetTerm(Shows("btnHint") ? "Game Fail Panel" : "Game Fail Panel Restart");
        }
    }
    Show("panelFail", true);
    Show("btnRestart", true);
    AnimRestart();
    // The tutorial's bubble shares the row below the board with the fail panel and the
    // restart button: the panel's words take over until the level starts again.
    if (engine::Node* layer = tutorialLayer_.Get()) {
        if (engine::Node* bubble = layer->Find("panelBubble")) bubble->SetActive(false);
    }
}

void GameScene::DestroyTutorial() {
    if (engine::Node* layer = tutorialLayer_.Get()) layer->Destroy();
    tutorialLayer_ = engine::NodeHandle();
}
