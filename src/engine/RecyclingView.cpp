/*
 * Shows a long list through a small set of item views that are moved and refilled as it scrolls.
 * Changes of count, offset or data lead to Layout, which works out the range of items in sight,
 * keeps the views that already show one of them and hands the others to items without a view. Drag
 * events move the offset and add up the distance per frame; Update turns that into a speed and,
 * after release, keeps scrolling with it. Awake has to make the content node before a view can be
 * created.
 */
#include "engine/RecyclingView.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/World.h"

namespace engine {

void RecyclingView::Awake() {
    Node* content = node()->CreateChild("Content");
    content->SetSizeDelta({0.0F, 0.0F});
    content_ = content->handle();
}

float RecyclingView::linePitch() const { return vertical ? cellSize.y + spacing.y : cellSize.x + spacing.x; }

float RecyclingView::viewportLength() const {
    const Vec2 size = node()->size();
    return vertical ? size.y : size.x;
}

// The last line has no spacing after it, so one is taken off. 10 items in 3 columns make 4 lines;
// with cells of 100, spacing 10 and padding 5 the length is 10 + 440 - 10 = 440, which is 140 more
// than a viewport of 300.
float RecyclingView::maxOffset() const {
    const int perLine = std::max(1, columns);
    const int lines = (count_ + perLine - 1) / perLine;
    const float length = padding * 2.0F + static_cast<float>(lines) * linePitch() -
                         (lines > 0 ? (vertical ? spacing.y : spacing.x) : 0.0F);
    return std::max(0.0F, length - viewportLength());
}

Vec2 RecyclingView::normalizedPosition() const {
    const float max = maxOffset();
    const float along = max > 0.0F ? offset_ / max : 1.0F;
    return vertical ? Vec2{0.0F, max > 0.0F ? 1.0F - along : 0.0F} : Vec2{max > 0.0F ? along : 0.0F, 0.0F};
}

// Gives the centre of the cell in the node's own space, where y grows upwards, so a vertical list
// counts down from the top edge. With cells of 100, spacing 10, padding 5 and offset 0, item 2 of
// a single column has its centre 5 + 220 + 50 = 275 below the top.
Vec3 RecyclingView::PositionOf(int index) const {
    const int perLine = std::max(1, columns);
    const int line = index / perLine;
    const int cell = index % perLine;
    const Rect r = node()->rect();
    const float along = padding + static_cast<float>(line) * linePitch() - offset_;
    if (vertical) {
        const float x =
            r.x + padding + static_cast<float>(cell) * (cellSize.x + spacing.x) + cellSize.x * 0.5F;
        const float y = r.y + r.height - along - cellSize.y * 0.5F;
        return {x, y, 0.0F};
    }
    const float x = r.x + along + cellSize.x * 0.5F;
    const float y =
        r.y + r.height - padding - static_cast<float>(cell) * (cellSize.y + spacing.y) - cellSize.y * 0.5F;
    return {x, y, 0.0F};
}

Node* RecyclingView::NewView() {
    Node* content = content_.Get();
    if (content == nullptr) {
        return nullptr;
    }
    Node* view = nullptr;
    if (createView) {
        view = createView(*content);
    } else if (!itemTemplate.empty()) {
        view = world().Instantiate(itemTemplate, content);
    }
    if (view == nullptr) {
        LogError("RecyclingView on '{}': no item view could be made (set createView or itemTemplate)",
                 node()->Path());
        return nullptr;
    }
    if (view->parent() != content) {
        view->SetParent(content);
    }
    view->SetSizeDelta(cellSize);
    return view;
}

void RecyclingView::Layout(bool rebindAll) {
    if (layingOut_ || node() == nullptr) {
        return;  // a bind callback that scrolls again waits for the next change
    }
    layingOut_ = true;
    offset_ = std::clamp(offset_, 0.0F, maxOffset());
    const int perLine = std::max(1, columns);
    // Keeps the divisions below finite when cell size and spacing add up to 0.
    const float pitch = std::max(1e-3F, linePitch());
    // With pitch 110, padding 5, offset 120 and a viewport of 300, the lines in sight run from
    // floor(115 / 110) = 1 to floor(415 / 110) = 3, so a single column shows items 1 to 3 and last
    // is 4.
    const int firstLine = static_cast<int>(std::floor(std::max(0.0F, offset_ - padding) / pitch));
    const int lastLine = static_cast<int>(std::floor((offset_ + viewportLength() - padding) / pitch));
    const int first = std::clamp(firstLine * perLine, 0, count_);
    const int last = std::clamp((lastLine + 1) * perLine, 0, count_);  // exclusive

    // Views whose item left the window (or every view, when rebinding) are free; the
    // others are found by item. Both buffers keep their capacity between passes, so a
    // pass over views that exist allocates nothing.
    freeSlots_.clear();
    slotOfItem_.assign(static_cast<std::size_t>(std::max(0, last - first)), kNoSlot);
    for (std::size_t i = 0; i < views_.size(); ++i) {
        View& v = views_[i];
        if (rebindAll || v.index < first || v.index >= last) {
            v.index = -1;
        }
        if (v.index < 0) {
            freeSlots_.push_back(i);
        } else if (std::size_t& known = slotOfItem_[static_cast<std::size_t>(v.index - first)];
                   known == kNoSlot) {
            known = i;  // the first view of an item shows it
        }
    }
    std::size_t nextFree = 0;
    for (int index = first; index < last; ++index) {
        std::size_t slot = slotOfItem_[static_cast<std::size_t>(index - first)];
        bool bind = false;
        if (slot == kNoSlot) {
            if (nextFree < freeSlots_.size()) {
                slot = freeSlots_[nextFree++];
            } else {
                Node* made = NewView();
                if (made == nullptr) {
                    break;
                }
                // This may reallocate views_, which is why slots are held as indices and not as
                // references.
                views_.push_back({made->handle(), -1});
                slot = views_.size() - 1;
            }
            views_[slot].index = index;
            bind = true;
        }
        Node* view = views_[slot].node.Get();
        if (view == nullptr) {
            continue;
        }
        view->SetLocalPosition(PositionOf(index));
        if (!view->activeSelf()) {
            view->SetActive(true);
        }
        if (bind && bindItem) {
            bindItem(index, *view);
        }
    }
    // Left-over views are switched off only after reuse, so one that passes straight to another
    // item is not switched off and on again.
    for (View& v : views_) {
        if (v.index < 0) {
            if (Node* view = v.node.Get(); view != nullptr && view->activeSelf()) {
                view->SetActive(false);
            }
        }
    }
    // Must come after the loops: the slot lists hold indices into views_, which erasing shifts.
    // The next pass rebuilds them.
    std::erase_if(views_, [](const View& v) { return !v.node.Alive(); });
    layingOut_ = false;
}

void RecyclingView::SetItemCount(int count) {
    count_ = std::max(0, count);
    offset_ = 0.0F;
    Layout(true);
    onScroll.Invoke(normalizedPosition());
}

void RecyclingView::InsertItems(int at, int count) {
    if (count <= 0) {
        return;
    }
    at = std::clamp(at, 0, count_);
    count_ += count;
    Layout(true);
    onScroll.Invoke(normalizedPosition());
}

void RecyclingView::ScrollToItem(int index) {
    const int perLine = std::max(1, columns);
    const int line = std::clamp(index, 0, std::max(0, count_ - 1)) / perLine;
    offset_ = padding + static_cast<float>(line) * linePitch() - padding;
    Layout(false);
    onScroll.Invoke(normalizedPosition());
}

void RecyclingView::Scroll(float delta) {
    const float before = offset_;
    offset_ = std::clamp(offset_ + delta, 0.0F, maxOffset());
    if (offset_ != before) {
        Layout(false);
    }
    onScroll.Invoke(normalizedPosition());
}

void RecyclingView::RefreshVisible() { Layout(true); }

int RecyclingView::IndexOf(const Node* view) const {
    for (const View& v : views_) {
        if (v.node.Get() == view) {
            return v.index;
        }
    }
    return -1;
}

Node* RecyclingView::ViewOf(int index) const {
    for (const View& v : views_) {
        if (v.index == index) {
            return v.node.Get();
        }
    }
    return nullptr;
}

void RecyclingView::OnBeginDrag(PointerEventData& /*e*/) {
    dragging_ = true;
    velocity_ = 0.0F;
    frameMove_ = 0.0F;
}

void RecyclingView::OnDrag(PointerEventData& e) {
    // Screen pixels to this view's units: through the canvas mapping and the node's scale.
    const ScreenMapping& mapping = world().input().mapping;
    Vec2 canvasDelta = e.delta * mapping.scale;
    if (mapping.flipY) {
        canvasDelta.y = -canvasDelta.y;
    }
    const Vec2 local = node()->WorldMatrix().Inverse().ApplyVector(canvasDelta);
    // Dragging content up (positive y) moves a vertical view towards its end.
    const float move = vertical ? local.y : -local.x;
    // Several drag events can arrive between two updates, so the distance is summed. It counts the
    // finger's full move even when Scroll clamps at an end.
    frameMove_ += move;
    Scroll(move);
}

void RecyclingView::OnEndDrag(PointerEventData& /*e*/) { dragging_ = false; }

void RecyclingView::Update(float /*dt*/) {
    const float dt = world().unscaledDeltaTime();
    if (dt <= 0.0F) {
        return;
    }
    // At dt 0.016 a move of 8 units is 500 per second, and the weight of 0.16 takes the speed from
    // 0 to 80. A finger held still feeds in 0, so the speed fades before release.
    if (dragging_) {
        // Smoothed finger speed, so one jerky event does not decide the glide.
        velocity_ = Lerp(velocity_, frameMove_ / dt, std::min(1.0F, dt * 10.0F));
        frameMove_ = 0.0F;
        return;
    }
    if (!inertia || std::fabs(velocity_) < 1.0F) {
        velocity_ = 0.0F;
        return;
    }
    const float before = offset_;
    Scroll(velocity_ * dt);
    // The power of dt makes the slowdown independent of the frame rate: at 0.135 the speed falls
    // to 13.5% after one second, however many updates that took.
    velocity_ *= std::pow(decelerationRate, dt);
    if (offset_ == before) {
        velocity_ = 0.0F;  // hit an end
    }
}

}  // namespace engine
