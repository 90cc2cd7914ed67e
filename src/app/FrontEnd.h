#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/Stage.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/NodeHandle.h"
#include "shell/LocalizedLabel.h"

class Board;
namespace engine {
class Label;
}

// The temporary front end of the desktop build: a canvas with the background, one board
// at a time and a small overlay (level number, links made, a status line). It starts at
// the requested level and goes on to the next level after a clear; in tournament mode it
// plays timed rounds on consecutive levels and shows the round clock. A level file that
// is missing or broken is logged and skipped. It sits on its own root node and builds
// its canvas under it.
class FrontEnd : public engine::Component {
public:
    struct Settings {
        int firstLevel = 1;
        std::optional<Stage> fixedStage;  // play this level again and again instead
        bool tournament = false;
        std::function<void()> quit;  // the back key with no popup open
    };
    static constexpr int kTournamentRounds = 5;

    void Configure(Settings settings);
    // The settings every front end made from now on starts with (the game scene's own
    // front end is made by the scene template).
    static void SetLaunchSettings(Settings settings);
    // The canvas follows the drawing surface: its size in canvas units.
    void SetCanvasSize(engine::Vec2 size);

    // Keys of the desktop build. The front end owns the back key: it goes to the top
    // popup when one is open, else it quits through Settings::quit.
    void Back();
    void Hint();
    void Restart();
    // Switches to the next language of the tables (the L key).
    void NextLanguage();
    // The games-service screen (signing in first when needed) and the game's share.
    void OpenGamesService();
    void Share();

    // The board being played, or nullptr between levels.
    [[nodiscard]] Board* board() const;
    [[nodiscard]] int level() const { return level_; }
    [[nodiscard]] int levelsCleared() const { return cleared_; }
    [[nodiscard]] engine::Node* canvas() const { return canvas_.Get(); }
    // The layer popups open on: above the board and the overlay, filling the canvas.
    [[nodiscard]] engine::Node* popupLayer() const { return popupLayer_.Get(); }

protected:
    void Awake() override;
    void Start() override;
    void Update(float dt) override;
    void OnDestroy() override;

private:
    void BuildCanvas();
    void StartLevel(int level);
    void OnFinished();
    void OnLinkCount();
    void OnFailed();
    void RefreshOverlay();
    void BuildLanguageRow(engine::Node* overlay);
    void RefreshLanguageRow();
    // The status line shows term `term` (empty: nothing) with noticeArgs_.
    void SetNotice(std::string term);
    [[nodiscard]] std::optional<Stage> LoadLevel(int level) const;
    // A button in the title row with a caption (a term); `action` runs on a click.
    void MakeButton(engine::Node* parent, const std::string& name, const std::string& caption, float x,
                    std::function<void()> action);
    engine::Label* MakeLabel(engine::Node* parent, const std::string& name, engine::Vec2 anchor,
                             engine::Vec2 position, engine::Vec2 size, float fontSize);

    Settings settings_;
    engine::NodeHandle canvas_;
    engine::NodeHandle boardLayer_;
    engine::NodeHandle popupLayer_;
    engine::NodeHandle board_;
    engine::NodeHandle title_;
    engine::NodeHandle links_;
    engine::NodeHandle status_;
    engine::Vec2 canvasSize_{720.0F, 1280.0F};
    float bannerUnits_ = 0.0F;  // the banner's height in canvas units
    int level_ = 1;
    int cleared_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    int round_ = 0;
    double roundClock_ = 0.0;
    double tournamentTotal_ = 0.0;
    double finishedAt_ = 0.0;
    std::string noticeTerm_;
    std::vector<LocalizedLabel::Arg> noticeArgs_;
    std::vector<engine::NodeHandle> languageButtons_;
    engine::ListenerId languageId_ = 0;
    engine::ListenerId finishedId_ = 0;
    engine::ListenerId roundId_ = 0;
    engine::ListenerId countId_ = 0;
    engine::ListenerId failedId_ = 0;
};
