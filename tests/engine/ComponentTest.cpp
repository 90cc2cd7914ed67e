/*
 * Pins down when components receive their callbacks as nodes are created, switched on and off,
 * updated and destroyed, and how components are looked up. Recorders append "tag:callback" entries
 * to a journal, and most tests compare that journal after each step, clearing it in between where
 * only the new entries matter. Awake and OnEnable run at once on an active node, Start waits for
 * the next frame, and Destroy waits for the end of a frame. Several tests change the tree from
 * inside a callback, where the walk in progress has to cope with nodes that vanish, appear or
 * change state.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TestComponents.h"
#include "engine/Component.h"
#include "engine/World.h"

namespace {

using enginetest::Recorder;
using Journal = std::vector<std::string>;

TEST(Component, LifecycleOrderFromCreationToDestruction) {
    Journal j;
    engine::World world;
    engine::Node* parent = world.CreateNode("parent");
    parent->AddComponent<Recorder>(&j, "p");
    engine::Node* a = parent->CreateChild("a");
    a->AddComponent<Recorder>(&j, "a1");
    a->AddComponent<Recorder>(&j, "a2");
    parent->CreateChild("b")->AddComponent<Recorder>(&j, "b");
    // Each component is awake and enabled before AddComponent returns, so the pairs follow the
    // order of adding and never interleave.
    EXPECT_EQ(j, (Journal{"p:Awake", "p:OnEnable", "a1:Awake", "a1:OnEnable", "a2:Awake", "a2:OnEnable",
                          "b:Awake", "b:OnEnable"}));
    j.clear();
    world.RunFrames(1);
    EXPECT_EQ(j, (Journal{"p:Start", "a1:Start", "a2:Start", "b:Start"}));
    j.clear();
    world.RunFrames(1);
    EXPECT_TRUE(j.empty());  // Start only once
    parent->Destroy();
    EXPECT_TRUE(j.empty());  // deferred to the end of the frame
    // Until the frame ends, the node can still be found by its id.
    EXPECT_NE(world.FindNode(parent->id()), nullptr);
    world.RunFrames(1);
    // Children first, last child first; on a node, the last added component first.
    EXPECT_EQ(j, (Journal{"b:OnDisable", "b:OnDestroy", "a2:OnDisable", "a2:OnDestroy", "a1:OnDisable",
                          "a1:OnDestroy", "p:OnDisable", "p:OnDestroy"}));
    EXPECT_EQ(world.nodeCount(), 0U);
}

TEST(Component, InactiveNodeDefersAwakeUntilActivationAndStartUntilActiveFrame) {
    Journal j;
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    node->SetActive(false);
    auto* r = node->AddComponent<Recorder>(&j, "r");
    // On an inactive node even Awake is held back, and running frames does not change that.
    world.RunFrames(2);
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(r->updates, 0);
    node->SetActive(true);
    // SetActive runs both callbacks before it returns; only Start still needs a frame.
    EXPECT_EQ(j, (Journal{"r:Awake", "r:OnEnable"}));
    world.RunFrames(1);
    EXPECT_EQ(j.back(), "r:Start");
    EXPECT_EQ(r->updates, 1);  // Start comes before the first Update, in the same frame
    node->SetActive(false);
    world.RunFrames(3);
    EXPECT_EQ(r->updates, 1);
    EXPECT_EQ(j.back(), "r:OnDisable");
    r->SetEnabled(false);
    node->SetActive(true);
    EXPECT_EQ(j.back(), "r:OnDisable");  // disabled component gets no OnEnable
    // OnEnable needs an active node and an enabled component. The node is active already, so
    // enabling the component completes the pair and the callback comes at once.
    r->SetEnabled(true);
    EXPECT_EQ(j.back(), "r:OnEnable");
}

// Runs a hook from OnEnable and OnDisable.
class Switcher : public engine::Component {
public:
    std::function<void()> onEnable;
    std::function<void()> onDisable;

protected:
    // The hook is called without a check, and calling an empty std::function throws, so both hooks
    // must be set before the component is first enabled.
    void OnEnable() override { onEnable(); }
    void OnDisable() override { onDisable(); }
};

TEST(Component, ActivityChangedFromOnEnableAndOnDisableFinishesBothSubtrees) {
    Journal j;
    engine::World world;
    engine::Node* other = world.CreateNode("other");
    other->SetActive(false);
    other->CreateChild("o1")->AddComponent<Recorder>(&j, "o1");
    other->CreateChild("o2")->AddComponent<Recorder>(&j, "o2");
    engine::Node* root = world.CreateNode("root");
    // Keeping the root inactive while the tree is built means that Switcher is not enabled before
    // its hooks are set, and that every Awake in this subtree falls into the first round.
    root->SetActive(false);
    engine::Node* a = root->CreateChild("a");
    a->AddComponent<Recorder>(&j, "a");
    auto* switcher = a->AddComponent<Switcher>();
    // Runs in the middle of the root's activation, so a second activation is nested in the first.
    switcher->onEnable = [other] { other->SetActive(true); };
    switcher->onDisable = [other] { other->SetActive(false); };
    root->CreateChild("b")->AddComponent<Recorder>(&j, "b");
    // Twice: the second round runs on the working lists the first one left.
    for (int round = 0; round < 2; ++round) {
        j.clear();
        root->SetActive(true);
        if (round == 0) {
            // The nested activation finishes o1 and o2 before the outer one moves on from a to b.
            EXPECT_EQ(j, (Journal{"a:Awake", "a:OnEnable", "o1:Awake", "o1:OnEnable", "o2:Awake", "o2:OnEnable",
                                  "b:Awake", "b:OnEnable"}));
        } else {
            // Awake runs once in a component's life, so the second round shows OnEnable alone.
            EXPECT_EQ(j, (Journal{"a:OnEnable", "o1:OnEnable", "o2:OnEnable", "b:OnEnable"}));
        }
        j.clear();
        root->SetActive(false);
        // Switching off goes in tree order, a before b, whereas destruction goes through the tree
        // backwards.
        EXPECT_EQ(j, (Journal{"a:OnDisable", "o1:OnDisable", "o2:OnDisable", "b:OnDisable"})) << round;
        EXPECT_FALSE(other->activeSelf());
    }
}

TEST(Component, NeverAwokenComponentGetsNoOnDestroy) {
    Journal j;
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    node->SetActive(false);
    node->AddComponent<Recorder>(&j, "r");
    // Awake never ran, so there is nothing for OnDisable or OnDestroy to undo, and neither is
    // called.
    node->DestroyImmediate();
    EXPECT_TRUE(j.empty());
}

TEST(Component, DestroyDuringUpdateWalkIsDeferredAndOthersStillUpdate) {
    Journal j;
    engine::World world;
    std::vector<Recorder*> recorders;
    int counts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        recorders.push_back(
            world.CreateNode("n" + std::to_string(i))->AddComponent<Recorder>(&j, std::to_string(i)));
        // The index is captured by value because the loop variable is gone by the time the hook
        // runs.
        recorders.back()->onUpdate = [&counts, i](float) { ++counts[i]; };
    }
    world.RunFrames(1);
    // Node 0 destroys node 2 and itself, node 1 creates a new node, during one walk.
    recorders[0]->onUpdate = [&](float) {
        // Node 2 has not had its turn yet in this walk, so marking it now must already keep its
        // Update from running.
        recorders[2]->node()->Destroy();
        recorders[0]->node()->Destroy();
    };
    Recorder* late = nullptr;
    recorders[1]->onUpdate = [&](float) {
        // This hook runs again in the frame after; the null check limits it to one new node.
        if (late == nullptr) {
            late = world.CreateNode("late")->AddComponent<Recorder>(&j, "late");
        }
    };
    j.clear();
    world.RunFrames(1);
    // Once in each of the two frames: node 3 keeps its turn although nodes before it in the walk
    // are being destroyed.
    EXPECT_EQ(counts[3], 2);
    EXPECT_EQ(counts[2], 1);      // pending destruction: no more Update
    EXPECT_EQ(late->updates, 0);  // made during the walk: first Update next frame
    // The new node wakes up during the walk, while the destructions wait for the end of the frame
    // and follow the order of the Destroy calls, 2 before 0.
    EXPECT_EQ(j, (Journal{"late:Awake", "late:OnEnable", "2:OnDisable", "2:OnDestroy", "0:OnDisable",
                          "0:OnDestroy"}));
    world.RunFrames(1);
    EXPECT_EQ(late->updates, 1);
    // Four nodes, plus the late one, less the two destroyed.
    EXPECT_EQ(world.nodeCount(), 3U);
}

TEST(Component, DestroyImmediateInsideUpdateKeepsMemoryUntilFrameEnd) {
    Journal j;
    engine::World world;
    auto* a = world.CreateNode("a")->AddComponent<Recorder>(&j, "a");
    auto* b = world.CreateNode("b")->AddComponent<Recorder>(&j, "b");
    int bUpdates = 0;
    b->onUpdate = [&](float) { ++bUpdates; };
    world.RunFrames(1);
    a->onUpdate = [&](float) {
        b->node()->DestroyImmediate();
        // Destroys the node whose hook is running at this moment. The hook itself belongs to the
        // component, so its memory must last until the hook has returned.
        a->node()->DestroyImmediate();
        // `a` is destroyed but still readable here (memory released at frame end).
        EXPECT_TRUE(a->destroyed());
    };
    world.RunFrames(1);
    // The single update dates from the frame before, since a comes first in the walk and removes
    // b.
    EXPECT_EQ(bUpdates, 1);  // removed from the walk before its turn
    EXPECT_EQ(world.nodeCount(), 0U);
    EXPECT_EQ(j.back(), "a:OnDestroy");
    // Another frame after the memory was released exercises the walk without the two components.
    world.RunFrames(1);
}

TEST(Component, RemoveComponentRunsCallbacksAtOnce) {
    Journal j;
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto* r = node->AddComponent<Recorder>(&j, "r");
    j.clear();
    EXPECT_TRUE(node->RemoveComponent(r));
    EXPECT_EQ(j, (Journal{"r:OnDisable", "r:OnDestroy"}));
    EXPECT_EQ(node->GetComponent<Recorder>(), nullptr);
    // A component that is no longer on the node is reported with false, and no callback runs a
    // second time.
    EXPECT_FALSE(node->RemoveComponent(r));
    world.RunFrames(1);
}

TEST(Component, ComponentLookups) {
    engine::World world;
    engine::Node* root = world.CreateNode("root");
    engine::Node* child = root->CreateChild("child");
    engine::Node* grandchild = child->CreateChild("grandchild");
    auto* owner = grandchild->AddComponent<enginetest::Owner>();
    EXPECT_EQ(root->GetComponentInChildren<enginetest::Owner>(), owner);
    // The upward search begins on the node itself, so a component on the same node counts.
    EXPECT_EQ(grandchild->GetComponentInParent<enginetest::Owner>(), owner);
    EXPECT_EQ(child->GetComponent<enginetest::Owner>(), nullptr);
    EXPECT_EQ(owner->GetComponent<enginetest::Owner>(), owner);
    // Only the middle node is switched off; the grandchild becomes inactive through its parent,
    // without a change to its own flag.
    child->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<enginetest::Owner>(), nullptr);
    // Passing true includes inactive nodes in the search.
    EXPECT_EQ(root->GetComponentInChildren<enginetest::Owner>(true), owner);
    EXPECT_EQ(world.FindComponent<enginetest::Owner>(), nullptr);
    child->SetActive(true);
    EXPECT_EQ(world.FindComponent<enginetest::Owner>(), owner);
    root->SetActive(false);
    // The node the search starts from is held to the same rule: when it is inactive, nothing below
    // it is found.
    EXPECT_EQ(root->GetComponentInChildren<enginetest::Owner>(), nullptr);
    EXPECT_EQ(world.FindComponent<enginetest::Owner>(), nullptr);
}

}  // namespace
