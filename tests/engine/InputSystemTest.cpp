/*
 * Drives the input system with made-up pointer events and checks what they hit and who is told.
 * Presses, moves and releases are queued, then delivered in order by Flush or by running a frame.
 * Raycasts find the topmost image, while the events go to a handler that may sit on an ancestor,
 * so one recorder on the board sees everything that starts on its cells. The fixture's layout
 * fixes the coordinates used throughout, so moving a square changes the expected strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/EventSystem.h"
#include "engine/Image.h"
#include "engine/InputSystem.h"
#include "engine/World.h"

namespace {

using engine::PointerEventData;
using engine::Vec2;

// Records every pointer event it receives, with the node under the pointer.
class Pad : public engine::Component,
            public engine::IPointerDownHandler,
            public engine::IPointerUpHandler,
            public engine::IPointerClickHandler,
            public engine::IBeginDragHandler,
            public engine::IDragHandler,
            public engine::IEndDragHandler {
public:
    std::vector<std::string> events;
    void OnPointerDown(PointerEventData& e) override { Note("down", e); }
    void OnPointerUp(PointerEventData& e) override { Note("up", e); }
    void OnPointerClick(PointerEventData& e) override { Note("click", e); }
    void OnBeginDrag(PointerEventData& e) override { Note("begin", e); }
    void OnDrag(PointerEventData& e) override { Note("drag", e); }
    void OnEndDrag(PointerEventData& e) override { Note("end", e); }

private:
    // Logs the node under the pointer at that moment, not the node that was pressed, and "-" when
    // there is none. That is what lets one drag show up as b, then c, then nothing.
    void Note(const char* what, const PointerEventData& e) {
        events.push_back(std::string(what) + ":" +
                         (e.pointerCurrentRaycast != nullptr ? e.pointerCurrentRaycast->name() : "-"));
    }
};

engine::Node* Square(engine::Node* parent, const char* name, Vec2 at, float side) {
    engine::Node* n = parent->CreateChild(name);
    n->SetLocalPosition({at.x, at.y, 0});
    n->SetSizeDelta({side, side});
    n->AddComponent<engine::Image>();
    return n;
}

class InputTest : public ::testing::Test {
protected:
    // With centred pivots, a spans x from -50 to 50, b from 0 to 100 and c from 250 to 350. The
    // board gets no image, so a point that misses the squares hits nothing even inside the board.
    void SetUp() override {
        board = world.CreateNode("board");
        board->SetSizeDelta({600, 700});
        pad = board->AddComponent<Pad>();
        cells = board->CreateChild("cells");
        a = Square(cells, "a", {0, 0}, 100);
        b = Square(cells, "b", {50, 0}, 100);  // drawn after a, overlapping its right half
        c = Square(cells, "c", {300, 0}, 100);
    }
    engine::World world;
    engine::Node* board = nullptr;
    engine::Node* cells = nullptr;
    Pad* pad = nullptr;
    engine::Node* a = nullptr;
    engine::Node* b = nullptr;
    engine::Node* c = nullptr;
};

TEST_F(InputTest, RaycastPicksTopmostHonouringInactiveAndCanvasGroups) {
    auto& input = world.input();
    EXPECT_EQ(input.Raycast({-40, 0}), a);
    EXPECT_EQ(input.Raycast({20, 0}), b);  // overlap: the later sibling is on top
    EXPECT_EQ(input.Raycast({1000, 0}), nullptr);
    b->SetActive(false);
    EXPECT_EQ(input.Raycast({20, 0}), a);
    b->SetActive(true);
    b->GetComponent<engine::Image>()->raycastTarget = false;
    EXPECT_EQ(input.Raycast({20, 0}), a);
    // The group sits on the parent, so it takes a, b and c out of raycasts together, although a
    // and c still have their own raycast flag on.
    cells->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(input.Raycast({20, 0}), nullptr);
    EXPECT_EQ(input.Raycast({300, 0}), nullptr);
}

TEST_F(InputTest, RaycastFollowsRotationAndScale) {
    board->SetLocalRotationZ(90.0F);
    board->SetLocalScale({0.5F, 0.5F, 1});
    // c's centre (300, 0) turns to (0, 150) at half scale.
    EXPECT_EQ(world.input().Raycast({0, 150}), c);
    // This was c's centre before the board turned; a raycast that ignored the parent's transform
    // would still find c here.
    EXPECT_EQ(world.input().Raycast({300, 0}), nullptr);
}

TEST_F(InputTest, PressDragReleaseSequenceWithThreshold) {
    auto& input = world.input();
    input.PointerDown(0, {-20, 0});
    input.PointerMove(0, {-12, 0});  // within the default 10-pixel threshold
    world.RunFrames(1);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down:a"}));
    // 31 pixels from the press, so the drag begins, and this same move also delivers the first
    // drag event. Distance is measured from the press at -20, not from the previous move.
    input.PointerMove(0, {11, 0});
    input.PointerMove(0, {300, 0});
    input.PointerMove(0, {900, 0});
    input.PointerUp(0, {900, 0});
    world.RunFrames(1);
    // The release comes before the end of the drag, and no click follows it.
    EXPECT_EQ(pad->events,
              (std::vector<std::string>{"down:a", "begin:b", "drag:b", "drag:c", "drag:-", "up:-", "end:-"}));
}

TEST_F(InputTest, ClickNeedsReleaseOverThePressReceiverAndExactThresholdIsNoDrag) {
    engine::Node* ui = world.CreateNode("ui");
    engine::Node* buttonNode = Square(ui, "button", {0, -300}, 80);
    auto* button = buttonNode->AddComponent<engine::Button>();
    int clicks = 0;
    button->onClick.Add([&] { ++clicks; });
    auto& input = world.input();
    // A threshold component in the world replaces the default of 10, for pointers of every id used
    // below.
    world.CreateNode("events")->AddComponent<engine::EventSystem>()->pixelDragThreshold = 82;
    EXPECT_EQ(input.dragThreshold(), 82);
    input.PointerDown(1, {0, -300});
    // Ten pixels off, yet still over the 80-unit button and under the threshold, so it counts as a
    // click.
    input.PointerUp(1, {10, -300});
    input.PointerDown(1, {0, -300});
    input.PointerUp(1, {500, 500});  // released elsewhere: no click
    input.Flush();
    EXPECT_EQ(clicks, 1);
    button->interactable = false;
    input.PointerDown(1, {0, -300});
    input.PointerUp(1, {0, -300});
    input.Flush();
    EXPECT_EQ(clicks, 1);

    input.PointerDown(0, {-20, 0});
    input.PointerMove(0, {62, 0});  // exactly the threshold: not further than it
    input.Flush();
    EXPECT_EQ(pad->events.back(), "down:a");
    // 63 - (-20) = 83, one more than the threshold of 82.
    input.PointerMove(0, {63, 0});
    input.Flush();
    EXPECT_EQ(pad->events.back(), "drag:b");
}

TEST_F(InputTest, DragReceiverIsFixedAtPressEvenIfItsNodeGoesAway) {
    auto& input = world.input();
    input.PointerDown(0, {300, 0});
    input.Flush();
    board->Destroy();
    // Destruction waits for the end of the frame, so this frame has to run before the moves below
    // can meet a missing receiver. The pad dies with the board and must not be read afterwards.
    world.RunFrames(1);
    input.PointerMove(0, {0, 0});
    input.PointerUp(0, {0, 0});
    world.RunFrames(1);  // no receiver left: nothing is called, nothing crashes
    SUCCEED();
}

TEST_F(InputTest, ScreenMappingToCanvas) {
    engine::ScreenMapping m;
    m.flipY = true;
    m.screenHeight = 1280;
    m.offset = {360, 640};
    m.scale = 2.0F;
    // Flipping gives y = 1280 - 0 = 1280; subtracting the offset leaves (0, 640), and the scale of
    // 2 makes it (0, 1280). ToScreen undoes these steps in reverse.
    const Vec2 canvas = m.ToCanvas({360, 0});
    EXPECT_FLOAT_EQ(canvas.x, 0.0F);
    EXPECT_FLOAT_EQ(canvas.y, 1280.0F);
    const Vec2 back = m.ToScreen(canvas);
    EXPECT_FLOAT_EQ(back.x, 360.0F);
    EXPECT_FLOAT_EQ(back.y, 0.0F);
}

}  // namespace
