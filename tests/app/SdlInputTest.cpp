/*
 * Feeds hand-made SDL events to SdlInput and checks what comes out: pointer events on a node,
 * back, pause and resume calls, and text in an input field. The fixture connects SdlInput to the
 * world's input, and Send handles one event and then runs one frame so the world can act on it.
 * Positions come in three scales: window units for the mouse, fractions of the window for touches,
 * and canvas units in the recorder.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/EventSystem.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/PointerEvents.h"
#include "engine/World.h"
#include "platform/sdl/CanvasViewport.h"
#include "platform/sdl/SdlInput.h"

using platform::sdl::SdlInput;

namespace {

// Records what reaches it, in canvas units.
class Recorder : public engine::Component,
                 public engine::IPointerDownHandler,
                 public engine::IDragHandler,
                 public engine::IPointerUpHandler {
public:
    // In order of arrival; `last` is the position of the newest entry only.
    std::vector<std::string> events;
    engine::Vec2 last;
    void OnPointerDown(engine::PointerEventData& e) override { Note("down", e); }
    void OnDrag(engine::PointerEventData& e) override { Note("drag", e); }
    void OnPointerUp(engine::PointerEventData& e) override { Note("up", e); }

private:
    void Note(const char* what, const engine::PointerEventData& e) {
        events.emplace_back(what);
        last = e.canvasPosition;
    }
};

// Motion and button events are different members of SDL's event union, so the type decides which
// one is filled. Passing SDL_TOUCH_MOUSEID as `which` marks the event as one SDL made from a
// touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// x and y are fractions of the window, not pixels: 0.5, 0.5 is its centre.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event Window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// A high-DPI window: 720x1280 window units, 1440x2560 device pixels.
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This mapping takes device pixels, so mouse positions have to be doubled first: a click
        // at (360, 640) becomes (720, 1280), the middle of 1440x2560, which is canvas (0, 0).
        world_.input().mapping = platform::sdl::CanvasViewport::Fit(1440, 2560).ScreenMapping();
        engine::Node* events = world_.CreateNode("EventSystem");
        events->AddComponent<engine::EventSystem>()->pixelDragThreshold = 20;
        engine::Node* target = world_.CreateNode("Target");
        target->SetSizeDelta({400, 400});
        target->AddComponent<engine::Image>();
        recorder_ = target->AddComponent<Recorder>();
        SdlInput::Handlers h;
        h.back = [this] { ++backs_; };
        h.pause = [this] { ++pauses_; };
        h.resume = [this] { ++resumes_; };
        input_ = std::make_unique<SdlInput>(
            world_.input(),
            [] {
                return engine::Vec2{2.0F, 2.0F};
            },
            [] {
                return engine::Vec2{1440.0F, 2560.0F};
            },
            h);
    }
    // Drops Handle's result; tests that need to know whether a key was taken call Handle
    // themselves. One frame per event keeps a press and the move after it from falling into the
    // same frame.
    void Send(const SDL_Event& e) {
        input_->Handle(e);
        world_.RunFrames(1);
    }

    engine::World world_;
    Recorder* recorder_ = nullptr;
    // Built on world_.input(), so it is declared after world_ and destroyed before it.
    std::unique_ptr<SdlInput> input_;
    int backs_ = 0;
    int pauses_ = 0;
    int resumes_ = 0;
};

}  // namespace

TEST_F(SdlInputTest, MouseBecomesPointerEventsInCanvasUnits) {
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 360, 640));  // window centre
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"down"});
    EXPECT_NEAR(recorder_->last.x, 0.0F, 1e-3);
    EXPECT_NEAR(recorder_->last.y, 0.0F, 1e-3);
    Send(Mouse(SDL_MOUSEMOTION, 365, 640));  // 10 device pixels: under the threshold
    EXPECT_EQ(recorder_->events.size(), 1U);
    Send(Mouse(SDL_MOUSEMOTION, 410, 600));  // 50 window units right, 40 up
    EXPECT_EQ(recorder_->events.back(), "drag");
    // Window y grows downwards and canvas y upwards, so 640 - 600 gives +40. One window unit
    // equals one canvas unit here, as 1440 device pixels show 720 canvas units.
    EXPECT_NEAR(recorder_->last.x, 50.0F, 1e-3);
    EXPECT_NEAR(recorder_->last.y, 40.0F, 1e-3);
    Send(Mouse(SDL_MOUSEBUTTONUP, 410, 600));
    EXPECT_EQ(recorder_->events.back(), "up");
}

// While finger 7 is held, other finger ids are ignored. Finger 8 lands 72 units right of and 128
// below the centre, inside the 400x400 target, so its missing "down" comes from the filter and not
// from a miss.
TEST_F(SdlInputTest, OneTouchAtATimeAndNoMouseCopiesOfTouches) {
    Send(Finger(SDL_FINGERDOWN, 7, 0.5F, 0.5F));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 360, 640, SDL_TOUCH_MOUSEID));  // SDL's copy of the touch
    Send(Finger(SDL_FINGERDOWN, 8, 0.6F, 0.6F));                    // a second finger
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"down"});
    Send(Finger(SDL_FINGERMOTION, 8, 0.7F, 0.7F));
    EXPECT_EQ(recorder_->events.size(), 1U);
    Send(Finger(SDL_FINGERMOTION, 7, 0.55F, 0.5F));
    EXPECT_EQ(recorder_->events.back(), "drag");
    EXPECT_NEAR(recorder_->last.x, 36.0F, 1e-2);  // 5 % of 720 canvas units
    Send(Finger(SDL_FINGERUP, 7, 0.55F, 0.5F));
    EXPECT_EQ(recorder_->events.back(), "up");
}

// Losing focus and being minimised both mean a pause, so the second must not count again; the two
// events on the way back work likewise. No mouse-up is sent: the "up" comes from the pause itself,
// without which the node would stay pressed.
TEST_F(SdlInputTest, FocusLossPausesOnceAndEndsTheHeldPress) {
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 360, 640));
    Send(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    Send(Window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_EQ(pauses_, 1);
    EXPECT_EQ(recorder_->events.back(), "up");
    EXPECT_TRUE(input_->paused());
    Send(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    Send(Window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_EQ(resumes_, 1);
    EXPECT_FALSE(input_->paused());
}

TEST_F(SdlInputTest, EscapeAndTheAndroidBackKeyAreBack) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    EXPECT_TRUE(input_->Handle(key));
    key.key.keysym.sym = SDLK_AC_BACK;
    key.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    EXPECT_TRUE(input_->Handle(key));
    key.key.repeat = 1;  // held keys repeat: not another back
    EXPECT_TRUE(input_->Handle(key) == false);
    // The event is reused, so the repeat flag is cleared first; otherwise the letter could be
    // refused for being a repeat.
    key.key.repeat = 0;
    key.key.keysym.sym = SDLK_a;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_FALSE(input_->Handle(key));
    EXPECT_EQ(backs_, 2);
}

TEST_F(SdlInputTest, PressesWhilePausedAreDropped) {
    Send(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 360, 640));
    Send(Mouse(SDL_MOUSEBUTTONUP, 360, 640));
    // Dropped, not queued: after the resume only the new press arrives.
    EXPECT_TRUE(recorder_->events.empty());
    Send(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 360, 640));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"down"});
}

namespace {
SDL_Event Key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}
// SDL_TEXTINPUT carries finished text and SDL_TEXTEDITING an unfinished composition, each in its
// own union member. SDL_strlcpy cuts text that is too long for the fixed array and still ends it
// with a zero.
SDL_Event Typed(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    } else {
        SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    }
    return e;
}
}  // namespace

TEST_F(SdlInputTest, TypingGoesToTheFocusedFieldAndKeysStayThere) {
    auto* field = world_.Find("Target")->AddComponent<engine::InputField>();
    field->characterLimit = 6;
    // Before any field has the focus, letters are the game's (shortcuts) and text is lost.
    EXPECT_FALSE(input_->Handle(Key(SDLK_h)));
    // The final text has no trace of this, which shows it was not kept for the field focused
    // later.
    Send(Typed(SDL_TEXTINPUT, "lost"));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 360, 640));
    Send(Mouse(SDL_MOUSEBUTTONUP, 360, 640));
    ASSERT_TRUE(field->isFocused());
    // The input method's candidates go by the field: 400x400 canvas units in the middle
    // of the 720x1280-unit window.
    const SDL_Rect spot = input_->TextInputRect();
    // In window units from the top left: (720 - 400) / 2 = 160 and (1280 - 400) / 2 = 440.
    EXPECT_EQ(spot.x, 160);
    EXPECT_EQ(spot.y, 440);
    EXPECT_EQ(spot.w, 400);
    EXPECT_EQ(spot.h, 400);
    EXPECT_TRUE(input_->Handle(Key(SDLK_h)));  // the field's now
    Send(Typed(SDL_TEXTINPUT, "hi"));
    Send(Typed(SDL_TEXTEDITING, "\xE3\x85\x8E"));
    // The composition is held apart from text() until a text event commits something.
    EXPECT_EQ(field->composition(), "\xE3\x85\x8E");
    Send(Typed(SDL_TEXTINPUT, "\xED\x95\x9C"));
    // Backspace removes a whole character, not a byte: after "hi" and one three-byte character,
    // two of them leave "h".
    Send(Key(SDLK_BACKSPACE));
    Send(Key(SDLK_BACKSPACE));
    Send(Typed(SDL_TEXTINPUT, "\xC3\x28"));  // not UTF-8: refused
    EXPECT_EQ(field->text(), "h");
    // Return ends the editing: the field loses focus, the rectangle's width drops to 0 and letters
    // go to the game again.
    Send(Key(SDLK_RETURN));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(input_->TextInputRect().w, 0);
    EXPECT_FALSE(input_->Handle(Key(SDLK_h)));
    // Keys the field took, Backspace and Return among them, never counted as back.
    EXPECT_EQ(backs_, 0);
}
