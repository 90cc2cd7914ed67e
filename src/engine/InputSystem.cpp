/*
 * Turns queued pointer and text reports into handler calls on nodes. Reports only append to
 * queue_; Flush dispatches them in arrival order, so a press that moves the focus decides where
 * text queued after it goes. A pointer event first finds its slot in pointers_; Down hit-tests the
 * tree and stores the press, click and drag receivers as handles, and Move and Up work from those
 * until Up clears them. Text events bypass the slots and go to the InputField under focus_.
 * SetFocus and Down read wantsText before they change the focus and call NotifyWantsText
 * afterwards.
 */
#include "engine/InputSystem.h"

#include <algorithm>

#include "engine/CanvasGroup.h"
#include "engine/EventSystem.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/RectMask.h"
#include "engine/Utf8.h"
#include "engine/World.h"

namespace engine {

// With flipY, screenHeight 1080, no offset and scale 0.5, the pixel (200, 80) becomes (200, 1000)
// and then the canvas point (100, 500).
Vec2 ScreenMapping::ToCanvas(Vec2 screen) const {
    if (flipY) {
        screen.y = screenHeight - screen.y;
    }
    return (screen - offset) * scale;
}

Vec2 ScreenMapping::ToScreen(Vec2 canvas) const {
    // Undoes ToCanvas in reverse order, so the flip comes last: (100, 500) goes back to (200,
    // 1000), then to (200, 80). A scale of zero cannot be undone; the point is then only offset,
    // which avoids a division by zero.
    Vec2 screen = (scale != 0.0F ? canvas / scale : canvas) + offset;
    if (flipY) {
        screen.y = screenHeight - screen.y;
    }
    return screen;
}

namespace {

// Topmost hit under `point` in the subtree: later siblings draw on top, children on top
// of their parent, so children are tried last-first before the node itself.
Node* HitTest(Node& node, const Matrix2D& parentWorld, Vec2 point) {
    if (!node.activeSelf()) {
        return nullptr;
    }
    bool blocks = true;
    bool masks = false;
    Image* image = nullptr;
    for (std::size_t i = 0; i < node.componentCount(); ++i) {
        Component* c = node.component(i);
        if (c->destroyed() || !c->enabled()) {
            continue;
        }
        // One enabled group with blocksRaycasts off removes the whole subtree, whatever images it
        // holds.
        if (auto* group = dynamic_cast<CanvasGroup*>(c); group != nullptr && !group->blocksRaycasts) {
            blocks = false;
        } else if (auto* img = dynamic_cast<Image*>(c);
                   img != nullptr && image == nullptr && img->raycastTarget) {
            // The first enabled image with raycastTarget is enough, since the result is the node
            // and not the image.
            image = img;
        } else if (dynamic_cast<RectMask*>(c) != nullptr) {
            masks = true;
        }
    }
    if (!blocks) {
        return nullptr;
    }
    const Matrix2D world = parentWorld * node.LocalMatrix();
    // The point is brought into the node's own space, where rect() applies even when the node is
    // rotated or scaled. A matrix with zero determinant, such as a scale of 0, has no inverse and
    // counts as not hit.
    const bool inside = world.Determinant() != 0.0F && node.rect().Contains(world.Inverse().Apply(point));
    if (masks && !inside) {
        return nullptr;  // clipped away: nothing below is visible here
    }
    const auto& children = node.children();
    // Children are searched even when the point is outside this node, because without a mask they
    // may reach beyond its rectangle.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Node* hit = HitTest(**it, world, point)) {
            return hit;
        }
    }
    return image != nullptr && inside ? &node : nullptr;
}

// The first node from `start` up whose active components implement Handler.
template <class Handler>
Node* FindReceiver(Node* start) {
    // A node whose only matching component is disabled is passed over and the climb goes on to its
    // parent. This is how a press on a button's picture or caption reaches the handler above it.
    for (Node* n = start; n != nullptr; n = n->parent()) {
        for (std::size_t i = 0; i < n->componentCount(); ++i) {
            Component* c = n->component(i);
            if (c->isActiveAndEnabled() && dynamic_cast<Handler*>(c) != nullptr) {
                return n;
            }
        }
    }
    return nullptr;
}

// Calls `fn` on every active Handler of `node`; stops when the node dies.
template <class Handler, class Fn>
void Send(Node* node, Fn fn) {
    if (node == nullptr) {
        return;
    }
    // A handler may destroy its own node, so the raw pointer must not be read again until the
    // handle confirms it. The component count is read anew on each pass because handlers can
    // change that too.
    const NodeHandle handle(node);
    for (std::size_t i = 0; i < node->componentCount(); ++i) {
        Component* c = node->component(i);
        if (c == nullptr || !c->isActiveAndEnabled()) {
            continue;
        }
        if (auto* h = dynamic_cast<Handler*>(c)) {
            fn(*h);
            if (handle.Get() != node) {
                return;
            }
        }
    }
}

}  // namespace

InputSystem::InputSystem(World& world) : world_(world) {
    queue_.reserve(16);
    dispatching_.reserve(16);
    // -1 marks a slot that no pointer holds, so it cannot serve as a pointer id. Left at zero,
    // every slot would seem to belong to pointer 0.
    ids_.fill(-1);
}

void InputSystem::PointerDown(int pointerId, Vec2 screenPosition) {
    queue_.push_back({Kind::Down, pointerId, screenPosition, {}});
}

void InputSystem::PointerMove(int pointerId, Vec2 screenPosition) {
    queue_.push_back({Kind::Move, pointerId, screenPosition, {}});
}

void InputSystem::PointerUp(int pointerId, Vec2 screenPosition) {
    queue_.push_back({Kind::Up, pointerId, screenPosition, {}});
}

void InputSystem::Flush() {
    // Handlers may report more input; it waits for the next Flush.
    if (queue_.empty()) {
        return;
    }
    // The swap leaves queue_ empty for input reported by handlers, so the loop never walks a
    // vector that is growing. Both vectors keep their capacity from frame to frame.
    dispatching_.swap(queue_);
    for (const Queued& event : dispatching_) {
        Dispatch(event);
    }
    dispatching_.clear();
}

Node* InputSystem::Raycast(Vec2 canvasPoint) const {
    const auto& roots = world_.roots();
    // Later roots draw on top, so the search runs from the last one back.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (Node* hit = HitTest(**it, Matrix2D::Identity(), canvasPoint)) {
            return hit;
        }
    }
    return nullptr;
}

int InputSystem::dragThreshold() const {
    // The first registered system that is active decides. A negative setting counts as 0, where
    // the smallest movement starts a drag.
    for (const EventSystem* system : systems_) {
        if (system->isActiveAndEnabled()) {
            return std::max(0, system->pixelDragThreshold);
        }
    }
    return EventSystem::kDefaultDragThreshold;
}

void InputSystem::Register(EventSystem* system) {
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) {
        systems_.push_back(system);
    }
}

void InputSystem::Unregister(EventSystem* system) { std::erase(systems_, system); }

void InputSystem::SetFocus(Node* node) {
    // Moving the focus from one usable field to another leaves wantsText true on both sides, so
    // the platform is not told and a phone keyboard stays up.
    const bool before = wantsText();
    focus_ = NodeHandle(node);
    NotifyWantsText(before);
}

bool InputSystem::wantsText() const {
    Node* focused = focus_.Get();
    if (focused == nullptr || !focused->activeInHierarchy()) {
        return false;
    }
    auto* field = focused->GetComponent<InputField>();
    return field != nullptr && field->isActiveAndEnabled() && field->interactable;
}

void InputSystem::NotifyWantsText(bool before) {
    const bool now = wantsText();
    if (now != before && onWantsTextChanged) {
        onWantsTextChanged(now);
    }
}

bool InputSystem::SubmitText(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) {
        LogWarning("typed text refused: not valid UTF-8 ({} bytes)", utf8.size());
        return false;
    }
    // The text is copied because the caller's view need not outlive this call, while the queue is
    // read later.
    queue_.push_back({Kind::Text, 0, {}, std::string(utf8)});
    return true;
}

bool InputSystem::SubmitComposition(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) {
        LogWarning("composed text refused: not valid UTF-8 ({} bytes)", utf8.size());
        return false;
    }
    queue_.push_back({Kind::Composition, 0, {}, std::string(utf8)});
    return true;
}

void InputSystem::SubmitBackspace() { queue_.push_back({Kind::Backspace, 0, {}, {}}); }

void InputSystem::SubmitEnter() { queue_.push_back({Kind::Enter, 0, {}, {}}); }

void InputSystem::DispatchText(const Queued& event) {
    // The focus is looked up for each event, since an earlier one in the same Flush may have moved
    // or dropped it.
    Node* focused = focus_.Get();
    auto* field = focused != nullptr ? focused->GetComponent<InputField>() : nullptr;
    if (field == nullptr || !field->isActiveAndEnabled()) {
        return;  // nobody is typing: the keys mean nothing
    }
    switch (event.kind) {
        case Kind::Text:
            field->Type(event.text);
            break;
        case Kind::Composition:
            field->SetComposition(event.text);
            break;
        case Kind::Backspace:
            // While a composition is shown, the key belongs to the input method; passing it on
            // would also delete a committed character.
            if (field->composition().empty()) {
                field->Backspace();
            }
            break;
        case Kind::Enter:
            field->Submit();  // drops the focus through SetFocus, which tells the platform
            break;
        default:
            break;
    }
}

void InputSystem::Clear() {
    // The focus is dropped without calling onWantsTextChanged. The mapping and the callback itself
    // stay as they were set.
    focus_ = {};
    queue_.clear();
    dispatching_.clear();
    pointers_ = {};
    ids_.fill(-1);
    systems_.clear();
}

bool InputSystem::anyPressed() const {
    for (std::size_t i = 0; i < kMaxPointers; ++i) {
        if (ids_[i] != -1 && pointers_[i].pressed) return true;
    }
    return false;
}

InputSystem::Pointer* InputSystem::Slot(int pointerId) {
    // A pointer keeps its slot after release, so its last position survives for the next delta,
    // until another id needs the place.
    for (std::size_t i = 0; i < kMaxPointers; ++i) {
        if (ids_[i] == pointerId) {
            return &pointers_[i];
        }
    }
    for (std::size_t i = 0; i < kMaxPointers; ++i) {
        // A new id takes the first slot that is free or not pressed and starts with fresh state.
        // With all 10 pressed the result is null and Dispatch drops the event, so a running press
        // is never overwritten.
        if (ids_[i] == -1 || !pointers_[i].pressed) {
            ids_[i] = pointerId;
            pointers_[i] = Pointer{};
            pointers_[i].data.pointerId = pointerId;
            return &pointers_[i];
        }
    }
    return nullptr;
}

void InputSystem::Dispatch(const Queued& event) {
    // Text events are queued with pointer id 0 as a filler; branching here keeps them from
    // claiming a slot.
    if (event.kind != Kind::Down && event.kind != Kind::Move && event.kind != Kind::Up) {
        DispatchText(event);
        return;
    }
    Pointer* p = Slot(event.pointerId);
    if (p == nullptr) {
        return;
    }
    switch (event.kind) {
        case Kind::Down:
            Down(*p, event.position);
            break;
        case Kind::Move:
            Move(*p, event.position);
            break;
        case Kind::Up:
            Up(*p, event.position);
            break;
        default:
            break;
    }
}

void InputSystem::Down(Pointer& p, Vec2 screen) {
    // A second press without a release ends the first one properly, so its receivers still get
    // their up and end-drag events before the handles are replaced.
    if (p.pressed) {
        Up(p, screen);
    }
    PointerEventData& e = p.data;
    e.delta = {};
    e.position = screen;
    e.pressPosition = screen;
    e.canvasPosition = mapping.ToCanvas(screen);
    e.pointerCurrentRaycast = Raycast(e.canvasPosition);
    e.dragging = false;
    e.eligibleForClick = true;
    p.pressed = true;
    // A press outside the focused field ends its edit.
    if (Node* focused = focus_.Get();
        focused != nullptr &&
        (e.pointerCurrentRaycast == nullptr ||
         (e.pointerCurrentRaycast != focused && !e.pointerCurrentRaycast->IsChildOf(focused)))) {
        const bool before = wantsText();
        // Clearing the focus first makes the field's Submit skip its own SetFocus, so this change
        // is reported by the NotifyWantsText below.
        focus_ = {};
        if (auto* field = focused->GetComponent<InputField>()) {
            field->Submit();
        }
        NotifyWantsText(before);
    }

    Node* press = FindReceiver<IPointerDownHandler>(e.pointerCurrentRaycast);
    p.click = NodeHandle(FindReceiver<IPointerClickHandler>(e.pointerCurrentRaycast));
    p.drag = NodeHandle(FindReceiver<IDragHandler>(e.pointerCurrentRaycast));
    // Without a down handler, the click receiver takes the press (and later the up).
    p.press = NodeHandle(press != nullptr ? press : p.click.Get());
    e.pointerPress = p.press.Get();
    e.pointerDrag = p.drag.Get();
    // Only a real down handler is called. When the click receiver merely stands in for it, press
    // is null here and Send returns at once.
    Send<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
}

void InputSystem::Move(Pointer& p, Vec2 screen) {
    PointerEventData& e = p.data;
    e.delta = screen - e.position;
    e.position = screen;
    e.canvasPosition = mapping.ToCanvas(screen);
    // Hovering only updates the positions; no hit test is made and no handler is called.
    if (!p.pressed) {
        return;
    }
    e.pointerCurrentRaycast = Raycast(e.canvasPosition);
    e.pointerPress = p.press.Get();
    e.pointerDrag = p.drag.Get();
    Node* drag = p.drag.Get();
    if (drag == nullptr) {
        return;
    }
    if (!e.dragging) {
        const auto threshold = static_cast<float>(dragThreshold());
        // The distance is measured from the press in screen pixels, so the canvas scale does not
        // affect it. Squares avoid a root: with a threshold of 10, a move of (6, 8) gives 100 and
        // is not yet a drag, while (6, 9) gives 117 and is.
        if ((screen - e.pressPosition).SqrLength() <= threshold * threshold) {
            return;
        }
        e.dragging = true;
        Send<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        // A drag taken by another node than the press cancels the press's click.
        if (p.press.Get() != p.drag.Get()) {
            e.eligibleForClick = false;
        }
        // OnBeginDrag may have destroyed the receiver, so it is fetched again; a null receiver
        // simply gets no OnDrag.
        drag = p.drag.Get();
    }
    Send<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
}

void InputSystem::Up(Pointer& p, Vec2 screen) {
    PointerEventData& e = p.data;
    e.delta = screen - e.position;
    e.position = screen;
    e.canvasPosition = mapping.ToCanvas(screen);
    e.pointerCurrentRaycast = Raycast(e.canvasPosition);
    e.pointerPress = p.press.Get();
    e.pointerDrag = p.drag.Get();
    // Cleared before the handlers run, so anyPressed no longer counts this pointer inside them.
    p.pressed = false;
    Send<IPointerUpHandler>(p.press.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    Node* click = p.click.Get();
    // The climb is repeated from the node under the release, so pressing on a button's caption and
    // releasing on its picture still clicks. A release without a press finds no stored receivers
    // and sends nothing.
    if (e.eligibleForClick && click != nullptr &&
        FindReceiver<IPointerClickHandler>(e.pointerCurrentRaycast) == click) {
        Send<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    if (e.dragging) {
        Send<IEndDragHandler>(p.drag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    }
    e.dragging = false;
    e.eligibleForClick = false;
    p.press = {};
    p.click = {};
    p.drag = {};
}

}  // namespace engine
