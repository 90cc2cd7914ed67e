#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/NodeHandle.h"
#include "engine/PointerEvents.h"

namespace engine {

class World;
class EventSystem;

// Screen pixels to canvas units: canvas = (screen - offset) * scale, y flipped first
// when flipY (screens count y down, the canvas y up): y' = screenHeight - y.
// The default is the identity.
struct ScreenMapping {
    Vec2 offset;
    float scale = 1.0F;
    bool flipY = false;
    float screenHeight = 0.0F;

    [[nodiscard]] Vec2 ToCanvas(Vec2 screen) const;
    [[nodiscard]] Vec2 ToScreen(Vec2 canvas) const;
};

// Pointer input (world.input()). The platform layer (or a test) reports presses, moves
// and releases in screen pixels; they are queued and dispatched in the input phase of
// the next frame (or at once with Flush). Hit testing picks the topmost Image with
// raycastTarget under the pointer (reverse draw order), skipping inactive nodes,
// disabled images and subtrees under a CanvasGroup with blocksRaycasts false.
// Event order for one pointer: PointerDown at the press; BeginDrag then Drag on the move
// that first takes it further than the drag threshold from the press, Drag on later
// moves; on release PointerUp, then PointerClick (when released over the node that took
// the press and no other node took the drag), then EndDrag when dragging. The drag
// receiver is fixed at the press.
class InputSystem {
public:
    explicit InputSystem(World& world);

    void PointerDown(int pointerId, Vec2 screenPosition);
    void PointerMove(int pointerId, Vec2 screenPosition);
    void PointerUp(int pointerId, Vec2 screenPosition);
    // Dispatches everything queued (the world calls it once per frame).
    void Flush();

    // True while a pointer is down (as dispatched so far: a press queued for the next frame
    // is not counted yet).
    [[nodiscard]] bool anyPressed() const;
    // The topmost hit target at a canvas point, or nullptr.
    [[nodiscard]] Node* Raycast(Vec2 canvasPoint) const;
    [[nodiscard]] int dragThreshold() const;

    ScreenMapping mapping;

    // The node that receives typed text (an InputField), or none. A press anywhere else
    // takes the focus away (the field then ends its edit).
    [[nodiscard]] NodeHandle focus() const { return focus_; }
    void SetFocus(Node* node);
    // True while the focus is on an active InputField (a text keyboard is wanted).
    [[nodiscard]] bool wantsText() const;
    // Told whenever wantsText changes through SetFocus or a press (the desktop starts
    // and stops the system's text input; a phone shows or hides its keyboard).
    std::function<void(bool)> onWantsTextChanged;

    // Typed text, queued like the pointer and delivered in order with it: committed
    // UTF-8 text goes to the focused InputField (InputField::Type: cut to its limit at a
    // character boundary, control characters left out). Text that is not valid UTF-8 is
    // refused at once: false, one log line, nothing queued.
    bool SubmitText(std::string_view utf8);
    // The input method's text in progress for the focused field (empty: none). Refused
    // like SubmitText.
    bool SubmitComposition(std::string_view utf8);
    // The backspace key (ignored while the input method composes: it edits its own text)
    // and the enter key (ends the edit) for the focused field.
    void SubmitBackspace();
    void SubmitEnter();

    // Internal: the EventSystem components register themselves.
    void Register(EventSystem* system);
    void Unregister(EventSystem* system);
    // Forgets every pointer and queued event (World::Reset).
    void Clear();

private:
    enum class Kind : std::uint8_t { Down, Move, Up, Text, Composition, Backspace, Enter };
    struct Queued {
        Kind kind;
        int pointerId = 0;
        Vec2 position;
        std::string text;  // Text and Composition only
    };
    struct Pointer {
        bool pressed = false;
        PointerEventData data;
        NodeHandle press;  // receiver of PointerDown/Up
        NodeHandle click;  // receiver of a click
        NodeHandle drag;   // receiver of drag events
    };
    static constexpr std::size_t kMaxPointers = 10;

    void Dispatch(const Queued& event);
    void DispatchText(const Queued& event);
    void NotifyWantsText(bool before);
    void Down(Pointer& p, Vec2 screen);
    void Move(Pointer& p, Vec2 screen);
    void Up(Pointer& p, Vec2 screen);
    Pointer* Slot(int pointerId);

    World& world_;
    std::vector<Queued> queue_;
    std::vector<Queued> dispatching_;
    std::array<Pointer, kMaxPointers> pointers_{};
    std::array<int, kMaxPointers> ids_{};
    std::vector<EventSystem*> systems_;
    NodeHandle focus_;
};

}  // namespace engine
