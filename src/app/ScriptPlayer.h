#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "engine/Math.h"

class Board;

// Plays an input script into the game by posting real SDL events (mouse buttons and
// motion, keys, window focus), so the script goes through the same input path as a
// player. Runs once per frame before the event queue is read; waits count frames of the
// virtual clock. With autoplay it solves every new board it sees, for ever. A tap of a
// control that is not tappable yet (the game scene still loading, a button shown or made
// pressable by a transition) waits for it frame by frame, at most kTapWaitSeconds of game
// time. A command that cannot run (a tap on a name that never became tappable) stops the
// script with an error naming its line.
class ScriptPlayer {
public:
    struct Hooks {
        // Where cell k of the current board is, in window pixels; none without a board.
        std::function<std::optional<engine::Vec2>(std::int32_t)> cellToWindow;
        std::function<Board*()> board;
        std::function<void(const std::string&)> screenshot;
        std::function<void(bool)> mark;  // profile begin (true) / end (false)
        std::function<void()> quit;
        // Where the tappable control `name` is, in window pixels; none (and why) when it
        // is not on the screen or does not take presses now.
        std::function<std::optional<engine::Vec2>(const std::string& name, std::string* why)> controlToWindow;
        std::function<void()> state;                           // print the state after this frame
        // Types text into the focused field; false (and why) when it cannot.
        std::function<bool(const std::string& text, std::string* why)> typeText;
        std::function<void(double)> away;                      // the time spent away, before the focus returns
        // Waits in real time, with the game's clock standing still, until every
        // score-server request sent so far has its answer.
        std::function<void()> settle;
        std::uint32_t windowId = 0;
    };
    static constexpr double kFrameSeconds = 1.0 / 60.0;
    // The longest a tap waits for its control: past the splash, a transition and an
    // interstitial card's close countdown.
    static constexpr double kTapWaitSeconds = 10.0;
    // Carried in data1 of the focus events a script posts, so a scripted run can tell
    // them from the desktop's own focus changes (another window taking the focus).
    static constexpr Sint32 kScriptedFocus = 0x514D;

    ScriptPlayer(std::vector<InputCommand> commands, bool autoplay, bool markCollapses, Hooks hooks);

    // Runs the commands due this frame.
    void Step();
    // True when every command has run (never with autoplay).
    [[nodiscard]] bool done() const {
        return (queue_.empty() && !autoplay_ && waitFrames_ == 0 && !awayPending_) || failed();
    }
    // The first command that could not run, as "input script line N: ...", or empty.
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] bool failed() const { return !error_.empty(); }
    // "line N is next" for the first command not yet run, or "waiting" while a wait runs.
    [[nodiscard]] std::string next() const;

private:
    // Runs one command; false when it ends this frame's commands.
    bool Run(const InputCommand& c);
    void Fail(const InputCommand& c, const std::string& message);
    // Taps the control, or keeps the tap for the next frame while its control is not
    // tappable yet.
    void Tap(const InputCommand& c);
    void Pointer(Uint32 type, engine::Vec2 window);
    void Key(SDL_Keycode key);
    void Focus(bool gained);
    void ExpandSolve();
    std::optional<engine::Vec2> Place(const InputCommand& c);

    std::deque<InputCommand> queue_;
    bool autoplay_;
    bool markCollapses_;
    Hooks hooks_;
    int waitFrames_ = 0;
    int tapWaitedFrames_ = 0;  // frames the tap at the queue's front has waited
    bool awayPending_ = false;
    double awaySeconds_ = 0.0;
    std::string error_;
    engine::Vec2 pointer_{};
    const Board* lastBoard_ = nullptr;
};
