/*
 * Translates SDL events into pointer, text and key calls on the input system, and into the
 * application's back, pause, resume, resize and quit handlers. Mouse and touch are first converted
 * to pixels, then meet in Down, Move and Up, which share the state of a single press. Losing focus
 * or going to the background ends that press and blocks new ones until Resume. SDL's text input is
 * switched on and off as the input system starts and stops wanting text.
 */
#include "platform/sdl/SdlInput.h"

#include <algorithm>
#include <cmath>

#include "engine/InputSystem.h"
#include "engine/Node.h"

namespace platform::sdl {

// The two size functions are kept and asked again whenever a position is converted, so a changed
// window size or pixel density takes effect without rebuilding this object.
SdlInput::SdlInput(engine::InputSystem& input, std::function<engine::Vec2()> pixelsPerWindowUnit,
                   std::function<engine::Vec2()> pixelSize, Handlers handlers)
    : input_(input),
      pixelsPerWindowUnit_(std::move(pixelsPerWindowUnit)),
      pixelSize_(std::move(pixelSize)),
      handlers_(std::move(handlers)) {
    // SDL starts with text input on; it runs only while a field is focused (a phone
    // would otherwise show its keyboard over the board).
    SetTextInput(input_.wantsText());
    // The callback holds this object's address, so the destructor must clear it, and the input
    // system has to outlive this object.
    input_.onWantsTextChanged = [this](bool on) { SetTextInput(on); };
}

SdlInput::~SdlInput() { input_.onWantsTextChanged = nullptr; }

// Does nothing unless SDL's video subsystem is running. The field's rectangle is handed over
// before text input starts, so a keyboard or composition window can be placed by it; it is not
// refreshed here if the field moves later.
void SdlInput::SetTextInput(bool on) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (on) {
        const SDL_Rect field = TextInputRect();
        SDL_SetTextInputRect(&field);
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

// Returns the focused node's bounds in window units, or an empty rectangle without focus. All four
// corners are transformed because a rotated node's extremes can lie at any of them. A field 300
// pixels wide at 2 pixels per window unit comes out 150 wide.
SDL_Rect SdlInput::TextInputRect() const {
    const engine::Node* node = input_.focus().Get();
    if (node == nullptr) return SDL_Rect{0, 0, 0, 0};
    const engine::Rect r = node->rect();
    const engine::Vec2 s = pixelsPerWindowUnit_();
    float minX = 0.0F;
    float minY = 0.0F;
    float maxX = 0.0F;
    float maxY = 0.0F;
    bool first = true;
    for (const engine::Vec2 corner :
         {r.min(), r.max(), engine::Vec2{r.x, r.y + r.height}, engine::Vec2{r.x + r.width, r.y}}) {
        const engine::Vec2 px = input_.mapping.ToScreen(node->TransformPoint(corner));
        // The lower limit keeps a zero scale from dividing by zero.
        const engine::Vec2 w{px.x / std::max(s.x, 1e-3F), px.y / std::max(s.y, 1e-3F)};
        minX = first ? w.x : std::min(minX, w.x);
        maxX = first ? w.x : std::max(maxX, w.x);
        minY = first ? w.y : std::min(minY, w.y);
        maxY = first ? w.y : std::max(maxY, w.y);
        first = false;
    }
    return SDL_Rect{static_cast<int>(std::lround(minX)), static_cast<int>(std::lround(minY)),
                    static_cast<int>(std::lround(maxX - minX)), static_cast<int>(std::lround(maxY - minY))};
}

// Back is checked before text, so it works while a field is focused. While text is wanted, every
// other key counts as taken, even one that does nothing here; the characters themselves arrive as
// SDL_TEXTINPUT.
bool SdlInput::HandleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    if (key.repeat == 0 && (sym == SDLK_ESCAPE || key.keysym.scancode == SDL_SCANCODE_AC_BACK)) {
        if (handlers_.back) handlers_.back();
        return true;
    }
    if (!input_.wantsText()) return false;
    if (sym == SDLK_BACKSPACE) {
        input_.SubmitBackspace();  // held down, it repeats
    } else if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && key.repeat == 0) {
        // Key repeats are ignored, so holding Enter submits once.
        input_.SubmitEnter();
    }
    return true;
}

void SdlInput::Down(int pointer, engine::Vec2 position) {
    // One pointer at a time; none while paused (the game does not run to take them).
    if (pressed_ || paused_) return;
    pressed_ = true;
    pointer_ = pointer;
    last_ = position;
    input_.PointerDown(pointer, position);
}

void SdlInput::Move(int pointer, engine::Vec2 position) {
    // Motion without a press, or from a pointer other than the pressed one, is dropped, so
    // hovering is not passed on.
    if (!pressed_ || pointer != pointer_) return;
    last_ = position;
    input_.PointerMove(pointer, position);
}

void SdlInput::Up(int pointer, engine::Vec2 position) {
    if (!pressed_ || pointer != pointer_) return;
    pressed_ = false;
    last_ = position;
    input_.PointerUp(pointer, position);
}

// Focus loss, minimising and entering the background can follow one another; only the first
// reaches the handler.
void SdlInput::Pause() {
    if (paused_) return;
    // A press held while the window loses focus would never see its release.
    if (pressed_) Up(pointer_, last_);
    paused_ = true;
    if (handlers_.pause) handlers_.pause();
}

void SdlInput::Resume() {
    if (!paused_) return;
    // The first sign of return ends the pause, however many events led to it.
    paused_ = false;
    if (handlers_.resume) handlers_.resume();
}

// True means the event is of a kind taken here, not that it had an effect: a left click while
// paused returns true although Down ignores it.
bool SdlInput::Handle(const SDL_Event& event) {
    // Mouse events come in window units: x 100 at 2 pixels per unit becomes 200.
    auto mouse = [&](int x, int y) {
        const engine::Vec2 s = pixelsPerWindowUnit_();
        return engine::Vec2{static_cast<float>(x) * s.x, static_cast<float>(y) * s.y};
    };
    // SDL gives finger positions as fractions of the window: 0.5 across 1080 pixels becomes 540.
    auto touch = [&](float x, float y) {
        const engine::Vec2 size = pixelSize_();
        return engine::Vec2{x * size.x, y * size.y};
    };
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report touches as mouse events under this id; taking them would deliver
            // a tap twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return false;
            Down(kMousePointer, mouse(event.button.x, event.button.y));
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
            Move(kMousePointer, mouse(event.motion.x, event.motion.y));
            return pressed_;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return false;
            Up(kMousePointer, mouse(event.button.x, event.button.y));
            return true;
        case SDL_FINGERDOWN:
            // Must precede the assignment to finger_: a second finger would otherwise replace the
            // first, whose release would then go unrecognised and leave the press held.
            if (pressed_) return false;
            finger_ = event.tfinger.fingerId;
            Down(kTouchPointer, touch(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_FINGERMOTION:
            if (event.tfinger.fingerId != finger_) return false;
            Move(kTouchPointer, touch(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_FINGERUP:
            if (event.tfinger.fingerId != finger_) return false;
            Up(kTouchPointer, touch(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_KEYDOWN:
            return HandleKey(event.key);
        case SDL_TEXTINPUT:
            input_.SubmitText(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            input_.SubmitComposition(event.edit.text);
            return true;
#if SDL_VERSION_ATLEAST(2, 0, 22)
        case SDL_TEXTEDITING_EXT:  // compositions longer than SDL_TEXTEDITING's 32 bytes
            if (event.editExt.text != nullptr) {
                input_.SubmitComposition(event.editExt.text);
                // SDL allocates this text for the receiver, who must free it after use.
                SDL_free(event.editExt.text);
            }
            return true;
#endif
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                    Pause();
                    return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                    Resume();
                    return true;
                // SDL sends this for size changes made by the program as well as by the user.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (handlers_.resized) handlers_.resized();
                    return true;
                default:
                    return false;
            }
        case SDL_APP_WILLENTERBACKGROUND:
            Pause();
            return true;
        case SDL_APP_DIDENTERFOREGROUND:
            Resume();
            return true;
        case SDL_QUIT:
            if (handlers_.quit) handlers_.quit();
            return true;
        default:
            return false;
    }
}

}  // namespace platform::sdl
