// The tournament run on the game screen: the lobby transitions, the countdown, the
// five timed rounds, the finish report and the popups that follow it.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "board/Board.h"
#include "board/StageLoader.h"
#include "engine/Format.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"
#include "engine/World.h"
#include "game/Door.h"
#include "game/GameScene.h"
#include "platform/PreferenceStore.h"
#include "player/GameData.h"
#include "player/SFXManager.h"
#include "services/AdsManager.h"
#include "shell/Localization.h"
#include "shell/PrefabPool.h"
#include "shell/QePopup.h"
#include "tournament/T2MinPopup.h"
#include "tournament/TResultPopup.h"
#include "tournament/TRewardPopup.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentClock.h"

namespace {

// Control runs along a chain: OnClickTournamentPlay fixes the levels, TournamentCountDown waits,
// TournamentNextRound loads a board and schedules the clock, and OnTournamentRoundCleared stops
// the clock and pauses before the next TournamentNextRound. tournamentRound is the shared state: 0
// until the countdown ends, then the 1-based round, and each write to it here is mirrored into
// TournamentClient. tournamentTime is zeroed by the countdown alone, so the score is the sum of
// all the rounds. After the last round the report's outcome decides whether popups open.
constexpr std::string_view kCountDownRoutine = "_startTournamentCountDown";
constexpr std::string_view kPlayTimerRoutine = "_tournamentPlayTimer";
constexpr std::string_view kWaitNextRoundRoutine = "_tournamentWaitNextRound";
constexpr double kCountDownSeconds = 2.0;
constexpr float kClockLeadInSeconds = 0.5F;
constexpr double kBetweenRoundsSeconds = 1.7;
constexpr float kRoundStep = 0.01F;
constexpr float kIdleStep = 0.02F;
constexpr std::int32_t kRounds = static_cast<std::int32_t>(TournamentClient::kRounds);
constexpr std::int32_t kRewardHints = 3;

// "Round <Size=40>{0}/5</Size>" in English, the language's own words elsewhere.
std::string RoundText(std::int32_t round) {
    constexpr std::string_view kTerm = "Tournament Round";
    std::string pattern = Localization::Term(kTerm);
    // Getting the key itself back is taken as a missing translation. Without this line the label
    // would show the bare key and no round number.
    if (pattern == kTerm) pattern = "Round <Size=40>{0}/5</Size>";  // no language table loaded
    return engine::Format(pattern, round);
}

// One key per tournament, for example tournament_2min_7 for id 7, so a gift given in one
// tournament does not block the gift of the next.
std::string GiftKey(std::int32_t tournamentId) { return fmt::format("tournament_2min_{}", tournamentId); }

void SetText(const engine::NodeHandle& handle, const std::string& text) {
    if (engine::Node* n = handle.Get()) {
        if (auto* label = n->GetComponent<engine::Label>()) label->text = text;
    }
}

}  // namespace

std::string GameScene::TournamentPlayTimeText(double seconds) {
    // The negated test also catches NaN, which fails every comparison and must not reach the
    // integer casts below.
    if (!(seconds > 0.0)) seconds = 0.0;
    // Both parts truncate: 75.5 s gives whole 75 and hundredths 50, shown as 01:15 and a smaller
    // .50. Minutes are not folded into hours, so 3600 s reads 60:00.
    const auto whole = static_cast<std::int64_t>(seconds);
    const auto hundredths = static_cast<std::int64_t>(std::fmod(seconds * 100.0, 100.0));
    return fmt::format("{:02}:{:02}.<size=28>{:02}</size>", whole / 60, whole % 60, hundredths);
}

std::int32_t GameScene::TournamentScore() const {
    // Rounds down, as the time label does: 83.456 s scores 8345.
    const double hundredths = std::floor(tournamentTime * 100.0);
    if (!(hundredths > 0.0)) return 0;
    // Casting a double beyond the int32 range is undefined behaviour, so longer times saturate at
    // the maximum.
    constexpr auto kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return hundredths >= kMax ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(hundredths);
}

void GameScene::JoinTournamentServer(std::function<void(bool)> completion) {
    TournamentClient::Instance()->JoinTournamentServer(std::move(completion));
}

// Offline shows the network popup, a known profile goes straight to the lobby, and otherwise the
// lobby waits until the server has accepted the join.
void GameScene::OnClickTournamentJoin() {
    TournamentClient* client = TournamentClient::Instance();
    const GameData* data = GameData::Instance();
    if (!client->IsNetworkReachable()) {
        ShowNetworkPopup();
    } else if (data->userData) {
        PlayTransition("Stage To Tournament Lobby");
    } else {
        // The answer may come after this scene is destroyed, so the callback checks the handle
        // before it touches any member.
        engine::NodeHandle self(node());
        JoinTournamentServer([this, self](bool joined) {
            if (!self.Alive()) return;
            if (joined) {
                PlayTransition("Stage To Tournament Lobby");
            } else {
                ShowNetworkPopup();
            }
        });
    }
    Show("btnHint", false);
}

// Takes the same path as the join button, so the network check and the server join apply at launch
// too.
void GameScene::OpenTournamentAtLaunch() {
    engine::LogInfo("quillmere: started in the tournament: opening the lobby");
    if (Door::Instance != nullptr && !Door::Instance->isDoorOpened) Door::Instance->DoorOpen();
    OnClickTournamentJoin();
}

void GameScene::OnClickTournamentExitToLevelMap() {
    Show("btnHint", true);
    GameData::Instance()->currentGameMode = GameData::Screen::LevelMap;
    tournamentRound = 0;
    TournamentClient::Instance()->tournamentRound = 0;
    PlayTransition("Tournament Lobby To Stage");
}

// Covers the countdown, when the round is still 0, the pause between rounds, and a board in play.
// A finished run also counts until its round is set back to 0, which happens when the result popup
// is done or the player leaves.
bool GameScene::TournamentRunActive() const {
    return IsRoutineRunning(kCountDownRoutine) || IsRoutineRunning(kWaitNextRoundRoutine) ||
           (GameData::Instance()->currentGameMode == GameData::Screen::TournamentGame && tournamentRound > 0);
}

void GameScene::OnClickTournamentPlay() {
    TournamentClient* client = TournamentClient::Instance();
    if (!client->IsNetworkReachable()) {
        ShowNetworkPopup();
        return;
    }
    if (TournamentRunActive() || client->isReporting) return;  // one run at a time
    // The run's tournament and levels are fixed now: a record replaced during the run
    // (the tournament ended) cannot mix two tournaments in one report.
    const auto levels = client->TakeRunLevels();  // absent: it raised OnNetworkProblem
    if (!levels) return;
    runLevels_ = *levels;
    runTournamentId_ = GameData::Instance()->tournamentData->tournamentId;
    runRecorded_ = false;
    StartTournamentCountDown();
    Show("btnShop", false);
}

// The routine runs under a name so that TournamentRunActive can find it and LeaveTournamentRun can
// stop it. Stopping first keeps two countdowns from each starting a round.
void GameScene::StartTournamentCountDown() {
    StopRoutine(kCountDownRoutine);
    StartRoutine(std::string(kCountDownRoutine), TournamentCountDown());
}

void GameScene::StopTournamentCountDown() { StopRoutine(kCountDownRoutine); }

engine::Routine GameScene::TournamentCountDown() {
    PlayTransition("Tournament Lobby To Tournament Play");
    GameData::Instance()->currentGameMode = GameData::Screen::TournamentGame;
    tournamentTime = 0.0;
    SetLabel("txtTournamentPlayTime", TournamentPlayTimeText(0.0));
    // The round stays 0 during the wait although the label already names round 1.
    // TournamentNextRound makes the step to 1.
    tournamentRound = 0;
    TournamentClient::Instance()->tournamentRound = 0;
    SetLabel("txtTournamentRound", RoundText(1));
    Show("txtStage", false);
    Show("btnHint", false);
    Show("tournamentCountDown", true);
    // The last run's cleared board does not show behind the countdown.
    if (Board* old = board()) old->Destroy();
    board_ = engine::NodeHandle();
    co_await engine::WaitSeconds{kCountDownSeconds};
    engine::Node* overlay = Element("tournamentCountDown");
    // The overlay doubles as the go-ahead: if it was hidden during the wait, no round starts.
    if (overlay != nullptr && overlay->activeSelf()) {
        overlay->SetActive(false);
        TournamentNextRound();
        // The finer step applies while rounds are played. TournamentNextRound after the last
        // round, or LeaveTournamentRun, restores the coarser one.
        tournamentFixedStep = kRoundStep;
    }
}

void GameScene::TournamentNextRound() {
    // On entry tournamentRound counts the rounds already started: 0 leads to round 1, and kRounds
    // means the run is complete and goes to the report.
    if (tournamentRound >= kRounds) {
        ReportTournamentResult();
        tournamentFixedStep = kIdleStep;
        return;
    }
    // A clock start left over from the previous round would otherwise fire in this one as well.
    tNextRound.Cancel();
    // The board is set up at once below, but time starts to count only half a second later,
    // measured on the real clock.
    tNextRound = CallLater(kClockLeadInSeconds, engine::Clock::Real, [this] {
        // The call has fired, so its handle is emptied and later Cancel or IsPending checks do not
        // refer to a spent call.
        tNextRound = engine::DelayedCall();
        StartTournamentPlayTimer();
    });
    // Must come before the level lookups, which subtract one: round 1 reads runLevels_[0].
    ++tournamentRound;
    TournamentClient::Instance()->tournamentRound = tournamentRound;
    engine::LogInfo("tournament round {} started (level {})", tournamentRound,
                    runLevels_[static_cast<std::size_t>(tournamentRound - 1)]);
    SetTournamentRoundLabel();
    StartTournament();
}

void GameScene::SetTournamentRoundLabel() { SetLabel("txtTournamentRound", RoundText(tournamentRound)); }

void GameScene::StartTournament() {
    GameData* data = GameData::Instance();
    // Keeps the index into runLevels_ within range.
    if (tournamentRound < 1 || tournamentRound > kRounds) return;
    // Lowered for each new board so that OnTournamentRoundCleared will accept its clear.
    data->IsGameFinished = false;
    const std::int32_t level = runLevels_[static_cast<std::size_t>(tournamentRound - 1)];
    data->currentStageData = world().resources != nullptr ? StageLoader::GetStageData(*world().resources, level)
                                                          : std::nullopt;
    if (!ReplaceBoard()) {
        // Checked when Play was pressed; a level file gone since cannot be played.
        engine::LogError("tournament round {} not played: no readable level file \"{}\"", tournamentRound,
                         StageLoader::EntryName(level));
        ShowNetworkPopup();
    }
    DestroyTutorial();
    isTutorial_ = false;
    Show("txtStage", false);
    Show("btnHint", false);
    RefreshLinkCount();
    RefreshHintCount(0);
    Show("panelFail", false);
    HideRestart();
    isRestart_ = false;
    SFXManager::Instance()->PlayEffect("Start", 0.0F);
}

void GameScene::StartTournamentPlayTimer() {
    // The flag goes up before the routine starts, because the routine ends at the first frame that
    // finds it down. The time is not reset here, so each round adds to the earlier ones.
    isTournamentTimerRunning = true;
    StopRoutine(kPlayTimerRoutine);
    StartRoutine(std::string(kPlayTimerRoutine), TournamentPlayTimer());
}

engine::Routine GameScene::TournamentPlayTimer() {
    for (;;) {
        co_await engine::WaitFrame{};
        // Tested after the wait and before the addition, so a stop made during the wait adds no
        // further frame.
        if (!isTournamentTimerRunning) co_return;
        tournamentTime += static_cast<double>(world().deltaTime());
        SetLabel("txtTournamentPlayTime", TournamentPlayTimeText(tournamentTime));
    }
}

void GameScene::StopTournamentPlayTimer() {
    isTournamentTimerRunning = false;
    StopRoutine(kPlayTimerRoutine);
    ShakePlayTime();
}

void GameScene::ShakePlayTime() {
    engine::Node* label = Element("txtTournamentPlayTime");
    if (label == nullptr) return;
    engine::TweenManager& tweens = world().tweens();
    // A shake still running would go on moving the label, so it ends before the position is read
    // or set.
    tweens.KillTweensOf(*label);
    // The rest position is remembered once. Reading it anew after an interrupted shake would take
    // a displaced x as the rest, and the label would drift sideways.
    if (!playTimeRestX_) playTimeRestX_ = label->anchoredPosition().x;
    const float y = label->anchoredPosition().y;
    label->SetAnchoredPosition({*playTimeRestX_, y});
    // Four yoyo legs of 0.05 s go out, back, out and back, ending at the rest position after 0.2
    // s. An odd number would leave the label 55 units off.
    tweens.AnchorPosTo(*label, {*playTimeRestX_ + 55.0F, y}, 0.05F).SetLoops(4, engine::LoopType::Yoyo);
}

void GameScene::OnTournamentRoundCleared() {
    GameData* data = GameData::Instance();
    // Ignores clears from other modes, clears before round 1, and a second clear of the same
    // board, which IsGameFinished blocks once it is raised below.
    if (data->currentGameMode != GameData::Screen::TournamentGame || tournamentRound < 1 || data->IsGameFinished) {
        return;
    }
    HideRestart();
    // A board cleared before its clock started adds nothing, and its clock must not
    // start during the pause.
    tNextRound.Cancel();
    tNextRound = engine::DelayedCall();
    StopTournamentPlayTimer();
    data->IsGameFinished = true;
    StopRoutine(kWaitNextRoundRoutine);
    StartRoutine(std::string(kWaitNextRoundRoutine), TournamentWaitNextRound());
}

// The same pause follows the last round; TournamentNextRound then reports instead of loading a
// board.
engine::Routine GameScene::TournamentWaitNextRound() {
    co_await engine::WaitSeconds{kBetweenRoundsSeconds};
    TournamentNextRound();
}

void GameScene::ReportTournamentResult() {
    TournamentClient* client = TournamentClient::Instance();
    const GameData* data = GameData::Instance();
    if (!client->IsNetworkReachable() || !data->userData) {
        // Nothing is sent and nothing opens: the cleared board stays until the player exits.
        engine::LogInfo("tournament: run of {} hundredths not reported (offline or no profile)", TournamentScore());
        return;
    }
    if (!data->tournamentData || data->tournamentData->tournamentId != runTournamentId_) {
        // The run's tournament ended while it was played: its time cannot count for the next one.
        engine::LogWarning("tournament: run of tournament {} ended after its tournament; time not recorded",
                           runTournamentId_);
        // The run still gets its gift and result popups, but the time is shown as not recorded.
        FinishTournamentRun(false);
        return;
    }
    engine::NodeHandle self(node());
    client->ReportTournamentResult(TournamentScore(), [this, self](TournamentClient::FinishOutcome outcome) {
        // NotSent opens nothing. Any other outcome finishes the run, and only Recorded lets the
        // popup keep its rank and new-best marker.
        if (!self.Alive() || outcome == TournamentClient::FinishOutcome::NotSent) return;
        FinishTournamentRun(outcome == TournamentClient::FinishOutcome::Recorded);
    });
}

void GameScene::FinishTournamentRun(bool recorded) {
    // Kept in a member because the result popup may open only after the gift popup, and reads it
    // then.
    runRecorded_ = recorded;
    platform::PreferenceStore* prefs = world().prefs;
    const bool giftGiven = prefs != nullptr && prefs->GetInt(GiftKey(runTournamentId_), 0) != 0;
    if (giftGiven) {
        ShowTournamentResultPopup();
    } else {
        ShowTournament2MinGift();
    }
}

void GameScene::ShowTournament2MinGift() {
    // The key is durable before the hint is given: a crash between them loses the hint,
    // never gives it twice.
    if (platform::PreferenceStore* prefs = world().prefs) {
        prefs->SetInt(GiftKey(runTournamentId_), 1);
        prefs->Flush();
    }
    GameData* data = GameData::Instance();
    data->SetHintCount(data->HintCount() + 1);
    RefreshHintCount(1);
    // The result popup is passed on as the follow-up, so a first finish in a tournament shows the
    // gift and then the result.
    OpenPopup(PrefabPool::Instance()->POPUP_TOURNAMENT_CLEAR_2_MIN,
              [](const std::string& entry, engine::Node* parent) { return QePopup::Create<T2MinPopup>(entry, parent); },
              [this] { ShowTournamentResultPopup(); });
}

void GameScene::ShowTournamentResultPopup() {
    // tournamentTime keeps its value until the next countdown, so the run's full time is still
    // there when the gift popup came first.
    const std::int32_t score = TournamentScore();
    QePopup* opened = OpenPopup(
        PrefabPool::Instance()->POPUP_TOURNAMENT_CLEAR,
        [](const std::string& entry, engine::Node* parent) { return QePopup::Create<TResultPopup>(entry, parent); },
        [this] {
            PlayTransition("Tournament Play To Tournament Lobby");
            Show("btnShop", true);
            // Zeroing the round here, not when the report is sent, keeps TournamentRunActive true
            // and Play refused while the popup is up.
            tournamentRound = 0;
            TournamentClient::Instance()->tournamentRound = 0;
            (void)AdsManager::Instance()->ShowInterstitial(Placement::Tournament, {}, "Tournament");
        });
    // The factory above creates a TResultPopup, which makes this downcast valid. A null result
    // stays null through the cast.
    auto* popup = static_cast<TResultPopup*>(opened);
    if (popup == nullptr) return;
    popup->SetScore(score);
    popup->onCollectHint = [this] { RefreshHintCount(1); };
    if (!runRecorded_) {
        // The server has not taken this time: no rank and no new-best marker for it.
        if (engine::Node* marker = popup->objNewBest.Get()) marker->SetActive(false);
        SetText(popup->txtRank, Localization::Term("Tournament Time Not Recorded"));
    }
}

void GameScene::ShowTournamentReward() {
    const GameData* data = GameData::Instance();
    // A reward id of zero or less counts as nothing to claim.
    if (!data->tournamentData || data->tournamentData->rewardId <= 0) return;
    QePopup* opened = OpenPopup(
        PrefabPool::Instance()->POPUP_TOURNAMENT_WIN,
        [](const std::string& entry, engine::Node* parent) { return QePopup::Create<TRewardPopup>(entry, parent); });
    if (opened == nullptr) return;
    // The close callback holds a handle, not a pointer, and looks the component up again, because
    // the popup's node may be gone by then.
    engine::NodeHandle popupNode(opened->node());
    opened->onClose = [this, popupNode] {
        engine::Node* n = popupNode.Get();
        const auto* popup = n != nullptr ? n->GetComponent<TRewardPopup>() : nullptr;
        // The hints were added by the accepted claim; they fly only then.
        if (popup != nullptr && popup->accepted()) RefreshHintCount(kRewardHints);
    };
}

// Abandons a run at any stage. The countdown, the round pause and the delayed clock start are
// separate pieces of pending work, and each has to be ended here.
void GameScene::LeaveTournamentRun() {
    PlayTransition("Tournament Play To Tournament Lobby");
    Show("tournamentCountDown", false);
    StopTournamentPlayTimer();
    StopTournamentCountDown();
    tournamentFixedStep = kIdleStep;
    Show("btnShop", true);
    // A pause left waiting would call TournamentNextRound from the lobby and, with the round back
    // at 0, start round 1 there.
    StopRoutine(kWaitNextRoundRoutine);
    // A pending clock start would otherwise set the play timer running after the player has left.
    if (tNextRound.IsPending()) tNextRound.Cancel();
    tNextRound = engine::DelayedCall();
    tournamentRound = 0;
    TournamentClient::Instance()->tournamentRound = 0;
    (void)AdsManager::Instance()->ShowInterstitial(Placement::Game, {}, "Game_Exit");
}

void GameScene::OnTournamentEnded() {
    // When the leaderboard is not staying on screen nothing is changed here; a run in progress
    // goes on, and ReportTournamentResult compares tournament ids at its end.
    if (!ShowsToStay("leaderBoard")) return;
    // Back to the closed door: the mode and the door follow the screen.
    PlayTransition("Canvas To DoorClose");
    GameData::Instance()->currentGameMode = GameData::Screen::Door;
    if (Door::Instance != nullptr) Door::Instance->isDoorOpened = false;
    tournamentRound = 0;
    TournamentClient::Instance()->tournamentRound = 0;
    Show("btnHint", true);
    Show("btnShop", true);
}
