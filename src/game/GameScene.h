#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board/Stage.h"
#include "engine/Component.h"
#include "engine/DelayedCall.h"
#include "engine/Event.h"
#include "engine/NodeHandle.h"
#include "game/BoardWarmer.h"
#include "game/TopBarLayout.h"

class Board;
class QePopup;
namespace engine {
class Animator;
class Label;
}  // namespace engine

// The controller of the game's one screen. It finds its view elements by name in the
// scene template below its node (gameParent, uiParent, uiPopup, txtStage, btnHint, ...),
// binds every Button whose "action" names one of its OnClick actions, decides which panel
// shows through the named transitions of animCanvas, and runs the classic level flow:
// start, link and hint counts, failure, clear (progress, clear time, reports, one
// follow-up), restart, next level and exit. Levels 1 and 2 carry a tutorial overlay. It
// draws nothing itself.
class GameScene : public engine::Component {
public:
    static constexpr std::string_view kClassName = "GameScene";
    static GameScene* Instance;

    // Button actions, bound by name from the template ("action": "OnClickNextStage").
    void OnClickNextStage();
    void OnClickRestart();
    void OnClickExitGame();
    void OnClickHint();
    void OnClickShop();
    void OnClickFBLike();
    void OnClickGameCenter();
    void OnClickSettings();
    void OnClickPromoIcon();
    void OnClickShare();
    // Runs the action named `name`; false when no action has that name.
    bool RunAction(std::string_view name);
    [[nodiscard]] static bool IsActionName(std::string_view name);

    // Event handlers.
    void OnStageClicked(std::int32_t level);
    void OnLineLinked();
    void OnLinkCountChanged();
    void OnHintUsed();
    void OnGameFailed();
    void OnGameFinished();

    // Steps of the level flow, also used by the tournament flow.
    void StartGame();
    void HideRestart();
    void AnimRestart();
    void RefreshLinkCount();
    void RefreshHintCount(std::int32_t increaseCount);
    void ShowGiftPopup(std::int32_t level);
    void ShowReviewPopup();
    void ShowNetworkPopup();
    void ReportAchievements();
    // The back key, in its order: top popup, map, lobby, game, door.
    void OnBackKey();

    // The tournament run (GameSceneTournament.cpp). Button actions:
    void OnClickTournamentJoin();
    void OnClickTournamentExitToLevelMap();
    void OnClickTournamentPlay();
    // Steps of the run.
    void StartTournamentCountDown();
    void StopTournamentCountDown();
    void TournamentNextRound();
    void StartTournament();
    void OnTournamentRoundCleared();
    void StartTournamentPlayTimer();
    void StopTournamentPlayTimer();
    void ReportTournamentResult();
    void ShowTournamentReward();
    void ShowTournament2MinGift();
    void ShowTournamentResultPopup();
    void JoinTournamentServer(std::function<void(bool)> completion = {});
    // The score of the run so far: tournamentTime in hundredths, truncated.
    [[nodiscard]] std::int32_t TournamentScore() const;
    // "{0:00}:{1:00}.<size=28>{2:00}</size>" for a play time in seconds (minutes uncapped).
    [[nodiscard]] static std::string TournamentPlayTimeText(double seconds);

    // The run's state: the round being played (1 to 5, 0 outside a run), the play time so
    // far, whether the play clock runs, and the pending clock start of a new round.
    std::int32_t tournamentRound = 0;
    double tournamentTime = 0.0;
    bool isTournamentTimerRunning = false;
    engine::DelayedCall tNextRound;
    // The fixed simulation step asked for: 0.01 s while rounds are played, 0.02 s
    // otherwise. The engine steps physics once per frame, so the value is held and read
    // by nothing.
    float tournamentFixedStep = 0.02F;

    // View elements and state, for the driver and tests.
    [[nodiscard]] Board* board() const;
    [[nodiscard]] engine::Node* Element(std::string_view name) const;
    [[nodiscard]] std::int64_t timeStartGame() const { return timeStartGame_; }
    [[nodiscard]] bool isTutorial() const { return isTutorial_; }
    [[nodiscard]] std::int32_t tutorialIndex() const { return tutorialIndex_; }
    [[nodiscard]] engine::Node* tutorialLayer() const { return tutorialLayer_.Get(); }
    [[nodiscard]] int hintFliesStarted() const { return hintFliesStarted_; }
    [[nodiscard]] int levelsCleared() const { return levelsCleared_; }
    // The level of the gift popup opened last (0: none yet).
    [[nodiscard]] std::int32_t giftLevel() const { return lastGiftLevel_; }
    // Milliseconds since the epoch of the world's wall clock.
    [[nodiscard]] std::int64_t NowMillis() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

private:
    void FindElements();
    void BindButtons();
    void SetUp();
    void PlaceAboveBanner();
    // Destroys the board on screen and builds one for GameData's currentStageData in the
    // board area (scale 1, position 0); false when there is no level to build.
    bool ReplaceBoard();
    void Show(std::string_view name, bool shown);
    [[nodiscard]] bool Shows(std::string_view name) const;
    // Shows(name), but false for the panel the canvas transition under way slides off the
    // screen (the map under the entering lobby, the leaving lobby): keys and events act on
    // the screen the transition goes to.
    [[nodiscard]] bool ShowsToStay(std::string_view name) const;
    void SetLabel(std::string_view name, const std::string& text);
    // "lv. {level}", through the language tables when the label is localized.
    void SetLevelLabel(std::string_view name, std::int32_t level);
    void PlayTransition(std::string_view clip);
    void PlayRestartAnimation(std::string_view clip);
    void ChooseClearFollowUp();
    // Opens one popup from `entry` with `make` (QePopup::Create of its class) in uiPopup;
    // nullptr when it is already open or does not build (logged).
    QePopup* OpenPopup(const std::string& entry, const std::function<QePopup*(const std::string&, engine::Node*)>& make,
                       std::function<void()> onClose = {});
    void DestroyTutorial();
    // The door's state (Door::Instance); a screen without a door counts as open off the door screen.
    [[nodiscard]] bool DoorOpened() const;
    // Closes the door onto the door screen (the back key on the map).
    void CloseDoor();

    // A popup made but not yet started is not in the popup list: the back key waits for it.
    [[nodiscard]] bool PopupStarting() const;
    // The popup templates this screen can open next, most likely first (warmed ahead).
    [[nodiscard]] std::vector<std::string> PopupsToWarm() const;
    // Nothing moves: no transition plays, no popup or hint fly shows.
    [[nodiscard]] bool ScreenStill() const;
    // The boards a press on this screen may start, most likely first (warmed ahead): on the
    // map and the door, the map's current level, then every board size a level file may
    // have, nearest to it first, with a pair a row, then with every pair colour.
    [[nodiscard]] std::vector<BoardWarmer::Look> BoardLooksToWarm();
    // True when the map's grid has moved since the frame before (a fling coasting on with
    // no pointer held); the same answer for every call in a frame.
    [[nodiscard]] bool MapMoving();
    // The look of `level`'s board (none when its file cannot be read), kept for the levels asked lately.
    [[nodiscard]] std::optional<BoardWarmer::Look> LevelLook(std::int32_t level);

    // Tournament run internals (GameSceneTournament.cpp).
    engine::Routine TournamentCountDown();
    engine::Routine TournamentPlayTimer();
    engine::Routine TournamentWaitNextRound();
    // Leaving a run early (exit control or back key): nothing is reported.
    void LeaveTournamentRun();
    // Started with the tournament: the door opens onto the map and its tournament button
    // is pressed (the lobby, or the network popup when offline).
    void OpenTournamentAtLaunch();
    // The lobby closes to the door when the tournament's time runs out.
    void OnTournamentEnded();
    void FinishTournamentRun(bool recorded);
    void ShakePlayTime();
    void SetTournamentRoundLabel();
    [[nodiscard]] bool TournamentRunActive() const;

    std::unordered_map<std::string, engine::NodeHandle> elements_;
    // The last popup opened from each template, so a flurry of presses opens one.
    std::unordered_map<std::string, engine::NodeHandle> openedPopups_;
    engine::NodeHandle board_;
    std::optional<Stage> pendingStage_;  // read by OnStageClicked, put on the board by StartGame
    engine::NodeHandle tutorialLayer_;
    std::int64_t timeStartGame_ = 0;
    bool isRestart_ = false;
    bool isTutorial_ = false;
    std::int32_t tutorialIndex_ = 1;
    int hintFliesStarted_ = 0;
    int levelsCleared_ = 0;
    std::int32_t lastGiftLevel_ = 0;
    std::vector<std::pair<engine::VoidEventHandler*, engine::ListenerId>> wired_;
    engine::ListenerId hintBoughtId_ = 0;
    // The run's tournament and its five levels, taken when Play is pressed.
    std::int32_t runTournamentId_ = 0;
    std::array<std::int32_t, 5> runLevels_{};
    // The finish report of the run was accepted (false: the time was not recorded).
    bool runRecorded_ = false;
    // Where the play-time label rests, so a shake started during another ends there.
    std::optional<float> playTimeRestX_;
    engine::ListenerId stageClickedId_ = 0;
    TopBarLayout topBar_;
    // LevelLook's answers for the levels asked for lately.
    std::unordered_map<std::int32_t, std::optional<BoardWarmer::Look>> levelLooks_;
    // MapMoving's reading: the grid's offset, the frame it was read and whether it had moved.
    float lastMapOffset_ = 0.0F;
    std::int64_t mapReadFrame_ = -1;
    bool mapMoved_ = false;
};
