#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/NodeHandle.h"
#include "engine/PointerEvents.h"

namespace engine {

// A scrolling list or grid that keeps views only for the items in sight and reuses them
// (the node's rectangle is the viewport). Items are laid out from the start edge (top for
// vertical, left for horizontal) in lines of `columns` cells; a list is a grid with one
// column. When a view comes into use for an item, `bindItem(index, view)` fills it; views
// come from `createView` or else from the template `itemTemplate`. Dragging over the
// view scrolls it (the drag receiver is this component, so buttons in the items still
// click when not dragged); `Scroll` moves it by code. onScroll reports the normalised
// position after every change: (x, y) in 0..1, y = 1 at the top and 0 at the bottom of a
// vertical view (0 as well when everything fits), x = 0 at the left of a horizontal one.
// Released after a drag, the view glides on and slows down (inertia).
class RecyclingView : public Component,
                      public IBeginDragHandler,
                      public IDragHandler,
                      public IEndDragHandler {
public:
    int columns = 1;
    Vec2 cellSize{100.0F, 100.0F};
    Vec2 spacing{0.0F, 0.0F};
    float padding = 0.0F;
    bool vertical = true;
    std::string itemTemplate;
    // After a drag the view glides on, slowing by this factor per second (real time).
    bool inertia = true;
    float decelerationRate = 0.135F;
    std::function<void(int index, Node& view)> bindItem;
    std::function<Node*(Node& content)> createView;
    Event<Vec2> onScroll{LocalEvent{}};

    // Sets the number of items: every view is unbound and the view scrolls to the start.
    void SetItemCount(int count);
    // Items [at, at + count) were inserted; views in sight are rebound, the offset kept.
    void InsertItems(int at, int count);
    [[nodiscard]] int itemCount() const { return count_; }
    // Scrolls so that item `index` sits at the start of the viewport (as far as allowed).
    void ScrollToItem(int index);
    // Moves the view by `delta` units along its axis (positive: towards the end).
    void Scroll(float delta);
    // 0 at the start; at most maxOffset().
    [[nodiscard]] float offset() const { return offset_; }
    [[nodiscard]] float maxOffset() const;
    [[nodiscard]] Vec2 normalizedPosition() const;
    // The item shown by `view`, or -1; and the view showing `index`, or nullptr.
    [[nodiscard]] int IndexOf(const Node* view) const;
    [[nodiscard]] Node* ViewOf(int index) const;
    [[nodiscard]] std::size_t viewCount() const { return views_.size(); }
    // Rebinds every view in sight (data changed).
    void RefreshVisible();

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

protected:
    void Awake() override;
    void Update(float dt) override;

private:
    struct View {
        NodeHandle node;
        int index = -1;
    };
    [[nodiscard]] float linePitch() const;
    [[nodiscard]] float viewportLength() const;
    [[nodiscard]] Vec3 PositionOf(int index) const;
    void Layout(bool rebindAll);
    Node* NewView();

    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

    NodeHandle content_;
    std::vector<View> views_;
    // Layout's working lists, kept between passes: the free view slots in slot order,
    // and the slot showing each item of the window in sight (kNoSlot when none does).
    std::vector<std::size_t> freeSlots_;
    std::vector<std::size_t> slotOfItem_;
    int count_ = 0;
    float offset_ = 0.0F;
    bool layingOut_ = false;
    bool dragging_ = false;
    float velocity_ = 0.0F;   // units per second along the axis
    float frameMove_ = 0.0F;  // dragged this frame
};

}  // namespace engine
