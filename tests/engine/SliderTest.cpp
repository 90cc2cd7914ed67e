/*
 * Drives one slider from code and from pointer input, collecting what onValueChanged reports. Only
 * changes of the clamped value are reported, and the fill image follows the value even when it is
 * set silently.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/Image.h"
#include "engine/Slider.h"
#include "engine/World.h"

namespace {

TEST(Slider, ReportsEveryChangeByCodeOrPointer) {
    engine::World world;
    engine::Node* node = world.CreateNode("slBGM");
    node->SetSizeDelta({200, 20});
    node->AddComponent<engine::Image>();
    auto* fill = node->CreateChild("fill")->AddComponent<engine::Image>();
    auto* slider = node->AddComponent<engine::Slider>();
    slider->maxValue = 100.0F;
    slider->fill = fill;
    std::vector<float> seen;
    slider->onValueChanged.Add([&](float v) { seen.push_back(v); });
    slider->SetValue(100.0F);
    slider->SetValue(100.0F);  // no change, no report
    slider->SetValue(250.0F);  // clamped: still 100
    slider->SetValueWithoutNotify(0.0F);
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.0F);
    auto& input = world.input();
    // The node is 200 wide around x = 0, so its left edge is at -100: 85.4 / 200 = 0.427, or 42.7
    // of 100. The silent set to 0 just before makes this press a change.
    input.PointerDown(0, {-100 + 85.4F, 0});  // 42.7 % across
    input.PointerMove(0, {100, 0});           // dragged to the right end
    input.PointerUp(0, {100, 0});
    input.Flush();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_FLOAT_EQ(seen[0], 100.0F);
    EXPECT_NEAR(seen[1], 42.7F, 1e-3F);
    EXPECT_FLOAT_EQ(seen[2], 100.0F);
    EXPECT_FLOAT_EQ(fill->fillAmount, 1.0F);
    slider->wholeNumbers = true;
    slider->SetValue(42.7F);
    EXPECT_FLOAT_EQ(slider->value(), 43.0F);
}

}  // namespace
