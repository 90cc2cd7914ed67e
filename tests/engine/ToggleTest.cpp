/*
 * Checks toggles in a group, by click and by code. An active group keeps one toggle on: turning
 * one on turns the previous one off, and the last one stays on unless allowSwitchOff is set. A
 * toggle also has to survive the destruction of its group.
 */
#include <gtest/gtest.h>

#include "engine/Image.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"
#include "engine/World.h"

namespace {

TEST(Toggle, ClickFlipsAndGroupKeepsOneOn) {
    engine::World world;
    engine::Node* groupNode = world.CreateNode("toggles");
    auto* group = groupNode->AddComponent<engine::ToggleGroup>();
    std::vector<engine::Toggle*> toggles;
    int changes = 0;
    for (int i = 0; i < 3; ++i) {
        engine::Node* n = groupNode->CreateChild("t" + std::to_string(i));
        n->SetLocalPosition({static_cast<float>(i) * 200.0F, 0, 0});
        n->AddComponent<engine::Image>();
        auto* t = n->AddComponent<engine::Toggle>();
        t->graphic = n->CreateChild("check");
        t->SetGroup(group);
        t->onValueChanged.Add([&](bool) { ++changes; });
        toggles.push_back(t);
    }
    toggles[0]->SetIsOn(true);
    EXPECT_EQ(changes, 1);
    auto& input = world.input();
    // The toggles stand 200 apart, so x = 200 hits the second one.
    input.PointerDown(0, {200, 0});
    input.PointerUp(0, {200, 0});
    input.Flush();
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_TRUE(toggles[1]->graphic->activeSelf());
    EXPECT_FALSE(toggles[0]->graphic->activeSelf());
    // One report from the first SetIsOn and two from the click: the first toggle going off and the
    // second going on.
    EXPECT_EQ(changes, 3);
    toggles[1]->SetIsOn(false);  // no switch-off in this group
    EXPECT_TRUE(toggles[1]->isOn());
    group->allowSwitchOff = true;
    toggles[1]->SetIsOn(false);
    EXPECT_FALSE(group->AnyTogglesOn());
    // While the group is inactive, several toggles may be on.
    groupNode->SetActive(false);
    toggles[0]->SetIsOn(true);
    toggles[2]->SetIsOn(true);
    EXPECT_TRUE(toggles[0]->isOn() && toggles[2]->isOn());
    // The callbacks hold a reference to changes, which is declared after the world and so ends
    // before it. Destroying the toggles here keeps that reference valid.
    groupNode->DestroyImmediate();
}

TEST(Toggle, OutlivesItsGroup) {
    engine::World world;
    auto* group = world.CreateNode("g")->AddComponent<engine::ToggleGroup>();
    auto* toggle = world.CreateNode("t")->AddComponent<engine::Toggle>();
    toggle->SetGroup(group);
    group->node()->Destroy();
    // Destroy takes effect by the end of this frame, and the toggle's link to the group is cleared
    // with it.
    world.RunFrames(1);
    EXPECT_EQ(toggle->group(), nullptr);
    toggle->SetIsOn(true);  // ASan: no use of the destroyed group
    EXPECT_TRUE(toggle->isOn());
}

}  // namespace
