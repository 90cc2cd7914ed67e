/*
 * Tests a scrolling list that shows many items through a few reused row nodes. The list asks the
 * fixture to create a row when it lacks one and to bind a row whenever it takes on an item, and
 * the fixture counts both. Scrolling, whether by call or by dragging, moves an offset measured
 * from the top and reports a position from 1 at the top to 0 at the bottom. Columns and cell size
 * are set before the item count.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/RectMask.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"

namespace {

class RecyclingViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Node* viewport = world.CreateNode("list");
        viewport->SetSizeDelta({300, 300});
        viewport->AddComponent<engine::RectMask>();
        list = viewport->AddComponent<engine::RecyclingView>();
        list->cellSize = {300, 100};
        list->createView = [this](engine::Node& content) {
            ++made;
            engine::Node* row = content.CreateChild("row");
            row->AddComponent<engine::Image>();
            row->AddComponent<engine::Label>();
            auto* button = row->AddComponent<engine::Button>();
            // Looks the index up at click time because the same row stands for different items as
            // the list scrolls; an index stored here would go stale.
            button->onClick.Add([this, row] { clicked.push_back(list->IndexOf(row)); });
            return row;
        };
        list->bindItem = [this](int index, engine::Node& view) {
            view.GetComponent<engine::Label>()->text = std::to_string(index);
            ++binds[index];
        };
        list->onScroll.Add([this](engine::Vec2 p) { lastPosition = p; });
    }
    [[nodiscard]] std::string TextOf(int index) const {
        engine::Node* view = list->ViewOf(index);
        return view != nullptr ? view->GetComponent<engine::Label>()->text : "none";
    }
    engine::World world;
    engine::RecyclingView* list = nullptr;
    int made = 0;
    std::map<int, int> binds;
    std::vector<int> clicked;
    // Starts outside the 0 to 1 range, so a test can tell a reported position from none at all.
    engine::Vec2 lastPosition{-1, -1};
};

TEST_F(RecyclingViewTest, KeepsOnlyViewsInSightAndReusesThem) {
    list->SetItemCount(100);
    EXPECT_EQ(made, 4);  // rows 0..3 touch the 300-unit viewport
    EXPECT_EQ(TextOf(0), "0");
    EXPECT_FLOAT_EQ(list->ViewOf(0)->localPosition().y, 100.0F);  // top row centred 50 below the top edge
    EXPECT_FLOAT_EQ(lastPosition.y, 1.0F);
    // The viewport now covers 250 to 550, which rows 2 to 5 touch. Rows 2 and 3 keep their views,
    // and those of 0 and 1 are bound again for 4 and 5.
    list->Scroll(250.0F);
    EXPECT_EQ(TextOf(2), "2");
    EXPECT_EQ(TextOf(5), "5");
    EXPECT_EQ(list->ViewOf(0), nullptr);
    EXPECT_EQ(made, 4);      // reused, not made
    EXPECT_EQ(binds[2], 1);  // stayed in sight: not bound again
    list->ScrollToItem(50);
    EXPECT_EQ(TextOf(50), "50");
    EXPECT_FLOAT_EQ(list->offset(), 5000.0F);
    // Item 99 starts at 9900, but the offset stops at 100 * 100 - 300 = 9700.
    list->ScrollToItem(99);  // as far as allowed: the last rows fill the viewport
    EXPECT_FLOAT_EQ(list->offset(), list->maxOffset());
    EXPECT_FLOAT_EQ(lastPosition.y, 0.0F);
    EXPECT_EQ(TextOf(99), "99");
    EXPECT_LE(list->viewCount(), 5U);
}

TEST_F(RecyclingViewTest, InsertKeepsOffsetAndResetEmpties) {
    list->SetItemCount(20);
    list->Scroll(1700.0F);  // the bottom
    EXPECT_FLOAT_EQ(lastPosition.y, 0.0F);
    // Items added at the end stretch the content to 4000, so the bottom moves to 3700 and the
    // unchanged offset of 1700 is no longer there.
    list->InsertItems(20, 20);
    EXPECT_FLOAT_EQ(list->offset(), 1700.0F);
    EXPECT_GT(lastPosition.y, 0.0F);
    list->SetItemCount(0);
    EXPECT_EQ(list->ViewOf(0), nullptr);
    EXPECT_FLOAT_EQ(lastPosition.y, 0.0F);  // nothing hidden: at the bottom
}

TEST_F(RecyclingViewTest, GridLaysOutLinesOfColumns) {
    list->columns = 3;
    list->cellSize = {100, 100};
    list->SetItemCount(10);
    ASSERT_NE(list->ViewOf(4), nullptr);
    EXPECT_FLOAT_EQ(list->ViewOf(4)->localPosition().x, 0.0F);  // middle column
    EXPECT_FLOAT_EQ(list->ViewOf(4)->localPosition().y, 0.0F);  // second line
    EXPECT_FLOAT_EQ(list->maxOffset(), 100.0F);                 // 4 lines of 100 in 300
}

TEST_F(RecyclingViewTest, DragScrollsWithoutClickingAndMaskStopsHitsOutside) {
    list->SetItemCount(100);
    auto& input = world.input();
    input.PointerDown(0, {0, 0});
    input.PointerUp(0, {0, 0});
    input.Flush();
    EXPECT_EQ(clicked, (std::vector<int>{1}));
    input.PointerDown(0, {0, 0});
    input.PointerMove(0, {0, 50});
    // Row 1 travels with the pointer, so it is the drag, not a change of row, that rules out a
    // click. The offset covers the whole way from the press, including the part within the
    // threshold.
    input.PointerMove(0, {0, 150});
    input.PointerUp(0, {0, 150});
    input.Flush();
    EXPECT_FLOAT_EQ(list->offset(), 150.0F);  // dragged up by 150 units
    EXPECT_EQ(clicked.size(), 1U);
    // The viewport's top edge is at y = 150, so this point is 50 units above it.
    EXPECT_EQ(input.Raycast({0, 200}), nullptr);  // a row lies there but is clipped away
}

TEST_F(RecyclingViewTest, FlingGlidesOnAndStops) {
    list->SetItemCount(1000);
    auto& input = world.input();
    input.PointerDown(0, {0, 0});
    world.RunFrames(1);
    for (int i = 1; i <= 5; ++i) {
        // One move per frame gives the list a speed to carry on with: 40 units in 1/60 s, or 2400
        // units a second.
        input.PointerMove(0, {0, 40.0F * static_cast<float>(i)});
        world.RunFrames(1);
    }
    input.PointerUp(0, {0, 200});
    world.RunFrames(1);
    const float released = list->offset();
    world.RunFrames(30);
    EXPECT_GT(list->offset(), released + 100.0F);  // still moving after the release
    // Even at full drag speed the list would cover about 25000 units of its 99700 by now, so it is
    // slowing down that stops it, not the end of the content.
    world.RunFor(10.0);
    const float settled = list->offset();
    world.RunFrames(10);
    EXPECT_FLOAT_EQ(list->offset(), settled);  // and it stops
}

}  // namespace
