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
// virtual clock. With autoplay it solves every new board it sees, for ever.
class ScriptPlayer {
public:
    struct Hooks {
        // Where cell k of the current board is, in window pixels; none without a board.
        std::function<std::optional<engine::Vec2>(std::int32_t)> cellToWindow;
        std::function<Board*()> board;
        std::function<void(const std::string&)> screenshot;
        std::function<void(bool)> mark;  // profile begin (true) / end (false)
        std::function<void()> quit;
        std::uint32_t windowId = 0;
    };
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    ScriptPlayer(std::vector<InputCommand> commands, bool autoplay, bool markCollapses, Hooks hooks);

    // Runs the commands due this frame.
    void Step();
    // True when every command has run (never with autoplay).
    [[nodiscard]] bool done() const { return queue_.empty() && !autoplay_ && waitFrames_ == 0; }

private:
    void Run(const InputCommand& c);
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
    engine::Vec2 pointer_{};
    const Board* lastBoard_ = nullptr;
};
