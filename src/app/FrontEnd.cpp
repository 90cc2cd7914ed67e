/*
 * Runs the game scene: Start builds the canvas, subscribes to the board's events and starts the
 * first level; after that those events and Update drive the flow. A finished board sets finished_
 * and a notice, and Update then waits for the board to go before it calls StartLevel again. The
 * status text is kept as a term with arguments, and RefreshOverlay writes it out together with the
 * title and the link count, so a new notice shows only after that call. Nodes are held through
 * handles and looked up at each use, because they can be destroyed in between.
 */
#include "app/FrontEnd.h"

#include <algorithm>

#include "board/Board.h"
#include "board/StageLoader.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/SFXManager.h"
#include "shell/LocalizedLabel.h"
#include "shell/Localization.h"
#include "shell/PrefabPool.h"
#include "shell/QeAnalytics.h"
#include "shell/QePopup.h"
#include "shell/ScreenInfo.h"
#include "player/MusicManager.h"
#include "services/AdsManager.h"
#include "services/GameCenterManager.h"
#include "services/GamesServiceScreen.h"
#include "services/QeNative.h"

namespace {

// Consecutive missing levels after which the front end stops looking.
constexpr int kMaxSkips = 50;
// A cleared board removes itself about 2 s after the last link; past this the front end
// removes it.
constexpr double kBoardGoneTimeout = 6.0;

}  // namespace

namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// static objects are set up.
FrontEnd::Settings& LaunchSettings() {
    static FrontEnd::Settings settings;
    return settings;
}

}  // namespace

void FrontEnd::SetLaunchSettings(Settings settings) { LaunchSettings() = std::move(settings); }

// Takes a copy, so a later SetLaunchSettings does not reach a front end that is already awake.
void FrontEnd::Awake() { Configure(LaunchSettings()); }

// Only stores the settings and the clamped level; no board is made until Start passes level_ to
// StartLevel.
void FrontEnd::Configure(Settings settings) {
    settings_ = std::move(settings);
    level_ = std::clamp(settings_.firstLevel, 1, static_cast<int>(Define::STAGE_MAX));
}

void FrontEnd::Start() {
    canvasSize_ = ScreenInfo::canvasSize;
    // The banner's strip at the bottom stays free of the game's own elements.
    const float pixelsPerUnit = ScreenInfo::height / std::max(1.0F, ScreenInfo::canvasSize.y);
    // Converts the banner's height from pixels to canvas units: a 1920 pixel screen on a canvas
    // 1280 units high has 1.5 pixels per unit, so a 90 pixel banner takes 60 units. The lower
    // limits here and above keep both divisions away from zero. BuildCanvas places elements by
    // this value, so it has to be known first.
    bannerUnits_ = AdsManager::Instance()->GetBannerHeight() / std::max(0.01F, pixelsPerUnit);
    BuildCanvas();
    // The game scene opens: the player's volumes, the music, the banner at the bottom.
    const GameData* data = GameData::Instance();
    MusicManager* music = MusicManager::Instance();
    music->SetVolumn(static_cast<std::int32_t>(data->BgmVolumn()));
    SFXManager::Instance()->SetVolumn(static_cast<std::int32_t>(data->SoundFxVolumn()));
    music->Play();
    AdsManager::Instance()->ShowBanner();
    // The listeners are in place before StartLevel makes the first board, so none of its events is
    // missed. The ids are kept for OnDestroy.
    finishedId_ = Board::OnGameFinished.Add([this] { OnFinished(); });
    roundId_ = Board::OnTournamentRoundCleared.Add([this] { OnFinished(); });
    countId_ = Board::OnLinkCountChanged.Add([this] { OnLinkCount(); });
    failedId_ = Board::OnGameFailed.Add([this] { OnFailed(); });
    languageId_ = Localization::onLanguageChanged.Add([this] { RefreshLanguageRow(); });
    StartLevel(level_);
}

void FrontEnd::OnDestroy() {
    // The listeners capture `this` and the events belong to no single front end, so one left
    // behind would call into a destroyed object.
    Board::OnGameFinished.Remove(finishedId_);
    Board::OnTournamentRoundCleared.Remove(roundId_);
    Board::OnLinkCountChanged.Remove(countId_);
    Board::OnGameFailed.Remove(failedId_);
    Localization::onLanguageChanged.Remove(languageId_);
}

// The label starts without a term; the caller sets one on the LocalizedLabel that is added beside
// the Label.
engine::Label* FrontEnd::MakeLabel(engine::Node* parent, const std::string& name, engine::Vec2 anchor,
                                   engine::Vec2 position, engine::Vec2 size, float fontSize) {
    engine::Node* node = parent->CreateChild(name);
    node->SetAnchors(anchor, anchor);
    node->SetAnchoredPosition(position);
    node->SetSizeDelta(size);
    auto* label = node->AddComponent<engine::Label>();
    label->fontSize = fontSize;
    node->AddComponent<LocalizedLabel>();
    return label;
}

void FrontEnd::MakeButton(engine::Node* parent, const std::string& name, const std::string& caption, float x,
                          std::function<void()> action) {
    engine::Node* node = parent->CreateChild(name);
    node->SetAnchors({0.5F, 1.0F}, {0.5F, 1.0F});
    node->SetAnchoredPosition({x, -90.0F});
    node->SetSizeDelta({150.0F, 56.0F});
    node->AddComponent<engine::Image>()->sprite = "Sprites/popup_button";
    node->AddComponent<engine::Button>()->onClick.Add(std::move(action));
    // Drops the first three letters of the button's name, so "btnHint" gets a label called
    // "txtHint". A name shorter than three characters would make substr throw.
    engine::Label* label = MakeLabel(node, "txt" + name.substr(3), {0.5F, 0.5F}, {0.0F, 0.0F}, {150.0F, 56.0F}, 26.0F);
    label->GetComponent<LocalizedLabel>()->SetTerm(caption);
}

// The layers are made from back to front and end with the popup layer, which has to lie above the
// board and the overlay.
void FrontEnd::BuildCanvas() {
    engine::Node* canvas = node()->CreateChild("Canvas");
    canvas->SetSizeDelta(canvasSize_);
    canvas_ = canvas;

    engine::Node* background = canvas->CreateChild("Background");
    background->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
    background->SetSizeDelta({0.0F, 0.0F});
    auto* image = background->AddComponent<engine::Image>();
    image->sprite = "Sprites/background";
    image->raycastTarget = false;

    engine::Node* layer = canvas->CreateChild("BoardLayer");
    layer->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
    layer->SetSizeDelta({0.0F, 0.0F});
    // The space left above the banner has its middle half a banner higher than the canvas, so the
    // board moves up by that much: a 60 unit banner gives -20 + 30 = 10.
    layer->SetAnchoredPosition({0.0F, -20.0F + bannerUnits_ / 2.0F});
    boardLayer_ = layer;

    engine::Node* overlay = canvas->CreateChild("Overlay");
    overlay->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
    overlay->SetSizeDelta({0.0F, 0.0F});
    title_ = MakeLabel(overlay, "Title", {0.5F, 1.0F}, {0.0F, -90.0F}, {660.0F, 80.0F}, 52.0F)->node();
    links_ = MakeLabel(overlay, "Links", {0.5F, 1.0F}, {0.0F, -160.0F}, {660.0F, 50.0F}, 30.0F)->node();
    engine::Label* status =
        MakeLabel(overlay, "Status", {0.5F, 0.0F}, {0.0F, 150.0F + bannerUnits_}, {660.0F, 90.0F}, 30.0F);
    status_ = status->node();
    engine::Label* help =
        MakeLabel(overlay, "Help", {0.5F, 0.0F}, {0.0F, 60.0F + bannerUnits_}, {680.0F, 60.0F}, 22.0F);
    help->color = engine::Color::Rgba8(150, 160, 200);
    help->GetComponent<LocalizedLabel>()->SetTerm("Help Line");
    BuildLanguageRow(overlay);
    MakeButton(overlay, "btnRestart", "Restart", -270.0F, [this] { Restart(); });
    MakeButton(overlay, "btnHint", "Hint", 270.0F, [this] { Hint(); });

    engine::Node* popups = canvas->CreateChild("PopupLayer");
    popups->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
    popups->SetSizeDelta({0.0F, 0.0F});
    popupLayer_ = popups;
}

// One button per language, each named in its own language; the current one is lit.
void FrontEnd::BuildLanguageRow(engine::Node* overlay) {
    const std::vector<std::string> languages = Localization::Languages();
    constexpr float kWidth = 150.0F;
    constexpr float kGap = 16.0F;
    // Centre of the first button when the row is centred as a whole. Three languages take 3 x 166
    // - 16 = 482 units, so the centres lie at -166, 0 and 166.
    const float left = -(static_cast<float>(languages.size()) * (kWidth + kGap) - kGap) / 2.0F + kWidth / 2.0F;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const std::string& code = languages[i];
        engine::Node* button = overlay->CreateChild("btnLanguage_" + code);
        button->SetAnchors({0.5F, 1.0F}, {0.5F, 1.0F});
        button->SetAnchoredPosition({left + static_cast<float>(i) * (kWidth + kGap), -215.0F});
        button->SetSizeDelta({kWidth, 44.0F});
        auto* back = button->AddComponent<engine::Image>();
        back->raycastTarget = true;
        // `code` refers into the local list, so the listener captures a copy of the string that
        // lives on after this method returns.
        button->AddComponent<engine::Button>()->onClick.Add([code] { Localization::SetLanguage(code); });
        engine::Label* name = MakeLabel(button, "txtLanguage_" + code, {0.5F, 0.5F}, {0.0F, 0.0F},
                                        {kWidth, 44.0F}, 24.0F);
        auto* localized = name->node()->GetComponent<LocalizedLabel>();
        localized->language = code;
        localized->SetTerm("Language Name");
        languageButtons_.push_back(button);
    }
    RefreshLanguageRow();
}

// Runs once when the row is built and again on each language change. The lit button is found by
// its node name, so the prefix here must stay the same as in BuildLanguageRow.
void FrontEnd::RefreshLanguageRow() {
    const std::string current = Localization::Language();
    for (const engine::NodeHandle& handle : languageButtons_) {
        engine::Node* button = handle.Get();
        if (button == nullptr) continue;
        const bool lit = button->name() == "btnLanguage_" + current;
        button->GetComponent<engine::Image>()->color =
            lit ? engine::Color::Rgba8(255, 234, 120, 90) : engine::Color::Rgba8(120, 130, 170, 45);
    }
}

void FrontEnd::NextLanguage() {
    const std::vector<std::string> languages = Localization::Languages();
    const auto it = std::find(languages.begin(), languages.end(), Localization::Language());
    const std::size_t next =
        it == languages.end() ? 0 : (static_cast<std::size_t>(it - languages.begin()) + 1) % languages.size();
    Localization::SetLanguage(languages[next]);
}

// Drops the old arguments too, so a caller that needs some must set noticeArgs_ after this call,
// not before.
void FrontEnd::SetNotice(std::string term) {
    noticeTerm_ = std::move(term);
    noticeArgs_.clear();
}

void FrontEnd::SetCanvasSize(engine::Vec2 size) {
    canvasSize_ = size;
    if (engine::Node* canvas = canvas_.Get()) canvas->SetSizeDelta(size);
}

Board* FrontEnd::board() const {
    engine::Node* node = board_.Get();
    return node != nullptr ? node->GetComponent<Board>() : nullptr;
}

// A fixed stage wins over the level number and needs no resources. An empty result tells
// StartLevel to try another level.
std::optional<Stage> FrontEnd::LoadLevel(int level) const {
    if (settings_.fixedStage) return settings_.fixedStage;
    if (world().resources == nullptr) return std::nullopt;
    auto stage = StageLoader::GetStageData(*world().resources, level);
    if (!stage)
        engine::LogError("Level {} not played: no readable level file \"{}\"", level,
                         StageLoader::EntryName(level));
    return stage;
}

// Replaces whatever board there is: the old one goes, a playable level is found, GameData is
// filled and only then is the new board created.
void FrontEnd::StartLevel(int level) {
    if (engine::Node* old = board_.Get()) {
        if (Board* b = old->GetComponent<Board>()) {
            b->Destroy();
        } else {
            old->Destroy();
        }
    }
    // Cleared at once, so that board() gives nullptr if no new board can be made below.
    board_ = engine::NodeHandle();
    finished_ = false;
    failed_ = false;
    SetNotice({});

    std::optional<Stage> stage;
    for (int tries = 0; tries < kMaxSkips && !stage; ++tries) {
        stage = LoadLevel(level);
        // Moves on one level and wraps from STAGE_MAX back to 1. If no try succeeds, level_ keeps
        // its value and finished_ stays false, so Update does not search again on every frame.
        if (!stage) level = level % static_cast<int>(Define::STAGE_MAX) + 1;
    }
    if (!stage) {
        SetNotice("No Level Files");
        RefreshOverlay();
        return;
    }
    level_ = level;
    GameData* data = GameData::Instance();
    data->stage = level;
    // RefreshOverlay takes the number of lines and the links made from GameData, so the stage and
    // the zeroed flowCount must be in place before it runs at the end.
    data->currentStageData = *stage;
    data->currentGameMode =
        settings_.tournament ? GameData::Screen::TournamentGame : GameData::Screen::ClassicGame;
    data->IsGameFinished = false;
    data->flowCount = 0;
    if (settings_.tournament) {
        // Starting after round 5 opens a new tournament: the round and the total go back to zero
        // and the increment makes it round 1.
        if (round_ >= kTournamentRounds) {
            round_ = 0;
            tournamentTotal_ = 0.0;
        }
        ++round_;
        // The clock starts half a second below zero. The overlay and the total both cut it off at
        // 0, so the first half second of a round costs no time.
        roundClock_ = -0.5;
    }

    engine::Node* created = PrefabPool::Create(PrefabPool::Instance()->GAME_BOARD, boardLayer_.Get());
    if (created == nullptr) {
        SetNotice("Board Missing");
    } else {
        board_ = created;
    }
    SFXManager::Instance()->PlayEffect("Start", 0.0F);
    RefreshOverlay();
}

void FrontEnd::OnFinished() {
    // Two events lead here, and this guard makes sure that a board is counted, reported and added
    // to the total only once.
    if (finished_) return;
    finished_ = true;
    ++cleared_;
    GameData::Instance()->IsGameFinished = true;
    if (settings_.tournament) {
        tournamentTotal_ += std::max(0.0, roundClock_);
        if (round_ >= kTournamentRounds) {
            SetNotice("Tournament Done");
            noticeArgs_ = {tournamentTotal_};
            (void)AdsManager::Instance()->ShowInterstitial(Placement::Tournament, {}, "Tournament");
        } else {
            SetNotice("Round Cleared");
            noticeArgs_ = {std::int64_t{round_}, std::max(0.0, roundClock_)};
        }
    } else {
        SFXManager::Instance()->PlayEffect("Star", 1.4F);
        SetNotice("Level Cleared");
        noticeArgs_ = {std::int64_t{level_}};
        QeAnalytics::LogLevelCleared(level_);
        GameCenterManager::Instance()->ReportLeaderboardLevel(level_);
        GameCenterManager::Instance()->ReportLevelAchievement(level_);
        (void)AdsManager::Instance()->ShowInterstitial(Placement::Game, {}, "Game_Clear");
    }
    // Update measures its timeout for the old board from this moment.
    finishedAt_ = world().realTime();
    engine::LogInfo("quillmere: level {} cleared ({} links)", level_, GameData::Instance()->flowCount);
    RefreshOverlay();
}

void FrontEnd::OnLinkCount() {
    // A change in the links wipes a passing notice such as "No Hints Left". The failure notice
    // stays until a hint is used or a new level starts, since both reset failed_.
    if (!failed_) SetNotice({});
    RefreshOverlay();
}

void FrontEnd::OnFailed() {
    failed_ = true;
    SetNotice("Game Fail Help");
    RefreshOverlay();
}

void FrontEnd::Back() {
    // One press does one step: popups come first, then the games-service screen, and only with
    // neither open does the game quit.
    if (QePopup::GetPopupCount() > 0) {
        QePopup::BackButtonPressed();
        return;
    }
    // The games-service screen stands in for the phone's own screen, which the back key closes.
    if (GamesServiceScreen* games = GamesServiceScreen::Current()) {
        games->Close();
        return;
    }
    engine::LogInfo("quillmere: back with no popup open: quitting");
    if (settings_.quit) settings_.quit();
}

void FrontEnd::Hint() {
    Board* b = board();
    // A finished board can stay alive for a while, so finished_ is tested as well as the pointer.
    if (b == nullptr || finished_) return;
    if (!b->UseHint()) {
        // UseHint only reports that it did nothing; the number of hints left decides which reason
        // the player sees.
        const bool none = GameData::Instance()->HintCount() <= 0;
        SetNotice(none ? "No Hints Left" : "Nothing To Hint");
        // With no hints left and a video loaded, the offer replaces the notice just set. The
        // reward adds one hint without spending it, so the player has to ask again. The callback
        // goes through GameData and captures nothing of this front end.
        if (none && AdsManager::Instance()->IsRewardVideoLoaded()) {
            SetNotice("Watch For Hint");
            AdsManager::Instance()->ShowRewardVideo(
                [] { GameData::Instance()->SetHintCount(GameData::Instance()->HintCount() + 1); }, {}, "FreeHint");
        }
        RefreshOverlay();
    } else {
        failed_ = false;
        QeAnalytics::LogHintSpent();
    }
}

void FrontEnd::OpenGamesService() { GameCenterManager::Instance()->ShowLeaderBoard(); }

void FrontEnd::Share() { QeNative::Instance()->ShareTextNative(QeNative::ShareMessage()); }

void FrontEnd::Restart() {
    if (finished_) return;
    // StartLevel adds one to the round again, so round 3 goes to 2 and back to 3. Without this
    // step a restart would use up a round, and one in round 5 would begin a new tournament.
    if (settings_.tournament && round_ > 0) --round_;
    StartLevel(level_);
}

void FrontEnd::Update(float dt) {
    // The clock runs only while a live board is being played, and the overlay is rewritten on each
    // such frame to show it.
    if (settings_.tournament && !finished_ && board_.Alive()) {
        roundClock_ += dt;
        RefreshOverlay();
    }
    if (!finished_) return;
    const bool gone = !board_.Alive();
    // Normally the next level starts on the first frame after the board's node is gone. When the
    // timeout comes first, StartLevel destroys the board that is left.
    if (gone || world().realTime() - finishedAt_ > kBoardGoneTimeout) {
        const int next = settings_.fixedStage ? level_ : level_ % static_cast<int>(Define::STAGE_MAX) + 1;
        StartLevel(next);
    }
}

// Rewrites all three texts from the current state, so it can be called after any change. Labels
// whose node is gone are skipped, and without a stage the line count is 0.
void FrontEnd::RefreshOverlay() {
    const GameData* data = GameData::Instance();
    const int lines = data->currentStageData ? static_cast<int>(data->currentStageData->lines.size()) : 0;
    auto localized = [](const engine::NodeHandle& handle) {
        engine::Node* node = handle.Get();
        return node != nullptr ? node->GetComponent<LocalizedLabel>() : nullptr;
    };
    if (LocalizedLabel* title = localized(title_)) {
        if (settings_.tournament) {
            title->SetTerm("Round", round_);
        } else {
            title->SetTerm("Level Number", level_);
        }
    }
    if (LocalizedLabel* links = localized(links_)) {
        if (settings_.tournament) {
            links->SetTerm("Links And Clock", data->flowCount, lines, std::max(0.0, roundClock_));
        } else {
            links->SetTerm("Links", data->flowCount, lines);
        }
    }
    if (LocalizedLabel* status = localized(status_)) {
        status->SetTermWithArgs(noticeTerm_, noticeArgs_);
        // With no notice the text is emptied directly, so the line is blank whatever the label
        // makes of an empty term.
        if (noticeTerm_.empty()) status->GetComponent<engine::Label>()->text.clear();
    }
}

