#pragma once

#include <SDL.h>

#include <functional>

#include "engine/Math.h"

namespace engine {
class InputSystem;
}

namespace platform::sdl {

// Turns SDL events into the game's input: the left mouse button and touches become one
// pointer stream in device pixels (one touch at a time; touches do not also arrive as
// mouse events), Escape and the Android back key are the back key, focus loss and regain
// (or the app going to the background and back) are pause and resume, each reported once.
// While an InputField has the focus the system's text input runs: committed text and the
// input method's composition go to the field, backspace and enter edit it, and other
// keys are taken by the field (so typing "h" is not also a game shortcut).
class SdlInput {
public:
    struct Handlers {
        std::function<void()> back;
        std::function<void()> pause;
        std::function<void()> resume;
        std::function<void()> quit;
        std::function<void()> resized;
    };

    // `pixelsPerWindowUnit` gives the device pixels per mouse coordinate (high-DPI);
    // `pixelSize` the drawing surface in device pixels (touch positions are fractions of it).
    SdlInput(engine::InputSystem& input, std::function<engine::Vec2()> pixelsPerWindowUnit,
             std::function<engine::Vec2()> pixelSize, Handlers handlers);
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Handles one event; returns true when it meant something to the game.
    bool Handle(const SDL_Event& event);

    [[nodiscard]] bool paused() const { return paused_; }
    // The focused field's rectangle in window units (where the input method puts its
    // candidate list), or an empty one without a focus.
    [[nodiscard]] SDL_Rect TextInputRect() const;
    [[nodiscard]] bool pressed() const { return pressed_; }

    static constexpr int kMousePointer = 0;
    static constexpr int kTouchPointer = 1;

private:
    void Down(int pointer, engine::Vec2 position);
    void Move(int pointer, engine::Vec2 position);
    void Up(int pointer, engine::Vec2 position);
    void Pause();
    void Resume();
    bool HandleKey(const SDL_KeyboardEvent& key);
    void SetTextInput(bool on);

    engine::InputSystem& input_;
    std::function<engine::Vec2()> pixelsPerWindowUnit_;
    std::function<engine::Vec2()> pixelSize_;
    Handlers handlers_;
    bool pressed_ = false;
    int pointer_ = kMousePointer;
    SDL_FingerID finger_ = 0;
    engine::Vec2 last_{};
    bool paused_ = false;
};

}  // namespace platform::sdl
