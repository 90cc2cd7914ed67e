/*
 * Checks the node tree and the geometry built on it. Parent links decide sibling order, paths,
 * whether a node is active in the hierarchy, and how local positions turn into world ones. Layout
 * adds anchors, pivot and size delta, from which a node's rectangle and local position are worked
 * out against the parent's size. Handles and colour parsing are covered at the end.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// Compares with a tolerance because rotations and anchor sums leave small float errors.
void ExpectNear(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3F);
    EXPECT_NEAR(got.y, want.y, 1e-3F);
}

TEST(Node, HierarchySiblingOrderAndFind) {
    engine::World world;
    engine::Node* root = world.CreateNode("root");
    engine::Node* a = root->CreateChild("a");
    engine::Node* b = root->CreateChild("b");
    engine::Node* c = root->CreateChild("c");
    c->CreateChild("deep");
    EXPECT_EQ(root->Find("c/deep")->name(), "deep");
    EXPECT_EQ(world.Find("root/c/deep"), root->Find("c/deep"));
    EXPECT_EQ(root->Find("x/deep"), nullptr);
    // The order goes from a, b, c to b, c, a; setting index 0 afterwards shifts the others back by
    // one.
    a->SetAsLastSibling();
    EXPECT_EQ(root->children(), (std::vector<engine::Node*>{b, c, a}));
    a->SetSiblingIndex(0);
    EXPECT_EQ(a->siblingIndex(), 0);
    c->SetParent(a);
    EXPECT_EQ(c->parent(), a);
    EXPECT_EQ(root->childCount(), 2U);
    EXPECT_EQ(c->Path(), "root/a/c");
    {
        engine::LogCapture log;
        // c is already below a at this point, so the call is refused: the tree stays as it was and
        // a message is logged.
        a->SetParent(c);  // would make a cycle
        EXPECT_EQ(a->parent(), root);
        EXPECT_TRUE(log.Contains("cannot become a child"));
    }
    // A null parent makes the node a root, placed after the existing ones.
    c->SetParent(nullptr);
    EXPECT_EQ(world.roots().back(), c);
}

TEST(Node, ActiveInHierarchyFollowsAncestors) {
    engine::World world;
    engine::Node* root = world.CreateNode("root");
    engine::Node* child = root->CreateChild("child");
    engine::Node* grandchild = child->CreateChild("gc");
    grandchild->SetActive(false);
    root->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    // Switching the root back on restores only what the root had hidden. The grandchild was
    // switched off itself, so it stays inactive.
    root->SetActive(true);
    EXPECT_TRUE(child->activeInHierarchy());
    EXPECT_FALSE(grandchild->activeInHierarchy());
    engine::Node* other = world.CreateNode("other");
    other->SetActive(false);
    child->SetParent(other);
    EXPECT_FALSE(child->activeInHierarchy());
}

TEST(Node, LayoutRectangleAndLocalPosition) {
    engine::World world;
    engine::Node* parent = world.CreateNode("parent");
    parent->SetSizeDelta({600, 700});
    engine::Node* child = parent->CreateChild("child");
    // Centred anchors and pivots: localPosition and anchoredPosition agree.
    child->SetAnchoredPosition({10, 20});
    ExpectNear(child->localPosition().xy(), {10, 20});
    // Anchored to the parent's top-left corner, pivot at the child's top-left.
    child->SetAnchors({0, 1}, {0, 1});
    // The parent spans -300 to 300 by -350 to 350, so its top-left corner is (-300, 350). With the
    // child's pivot in its own top-left corner, its rectangle runs 100 to the right and 50 down
    // from there, which puts the lower edge at y = 300.
    child->SetPivot({0, 1});
    child->SetSizeDelta({100, 50});
    child->SetAnchoredPosition({0, 0});
    ExpectNear(child->localPosition().xy(), {-300, 350});
    EXPECT_EQ(child->rect(), (engine::Rect{0, -50, 100, 50}));
    EXPECT_EQ(child->RectInParent(), (engine::Rect{-300, 300, 100, 50}));
    // Stretched horizontally with 20 units of margin on each side.
    child->SetAnchors({0, 0.5F}, {1, 0.5F});
    child->SetPivot({0.5F, 0.5F});
    // On a stretched axis the size delta is added to the anchored span: 600 - 40 = 560. Vertically
    // the anchors coincide, so the delta of 50 is the height itself.
    child->SetSizeDelta({-40, 50});
    ExpectNear(child->size(), {560, 50});
    child->SetLocalPosition({5, 6, 7});
    ExpectNear(child->anchoredPosition(), {5, 6});
    EXPECT_FLOAT_EQ(child->localPosition().z, 7.0F);
    // A parent resize keeps the anchored offset of a corner-anchored child.
    child->SetAnchors({1, 1}, {1, 1});
    child->SetAnchoredPosition({-10, -10});
    // The corner moves from (300, 350) to (400, 350), so the local position goes from (290, 340)
    // to (390, 340) while the anchored offset stays (-10, -10).
    parent->SetSizeDelta({800, 700});
    ExpectNear(child->localPosition().xy(), {390, 340});
}

TEST(Node, WorldMatrixAndInverseTransform) {
    engine::World world;
    engine::Node* board = world.CreateNode("board");
    board->SetLocalPosition({100, 50, 0});
    board->SetLocalRotationZ(90);
    board->SetLocalScale({2, 2, 1});
    engine::Node* cell = board->CreateChild("cell");
    cell->SetLocalPosition({10, 0, 0});
    // Local (10, 0) scaled by 2 then turned a quarter counter-clockwise: (0, 20).
    ExpectNear(cell->WorldPosition().xy(), {100, 70});
    // The inverse runs the other way round: subtract the position for (0, 20), turn back to (20,
    // 0), then halve to (10, 0).
    ExpectNear(board->InverseTransformPoint({100, 70}), {10, 0});
    EXPECT_NEAR(cell->WorldRotationZ(), 90.0F, 1e-4F);
    cell->SetWorldPosition({100, 50, 0});
    ExpectNear(cell->localPosition().xy(), {0, 0});
    // Reparenting with keepWorld keeps where it is on screen.
    cell->SetLocalPosition({10, 0, 0});
    // Without a parent, local and world values are the same, so the board's rotation of 90 and
    // scale of 2 have to be taken over into the node's own.
    cell->SetParent(nullptr, true);
    ExpectNear(cell->WorldPosition().xy(), {100, 70});
    EXPECT_NEAR(cell->localRotationZ(), 90.0F, 1e-4F);
    EXPECT_NEAR(cell->localScale().x, 2.0F, 1e-5F);
}

TEST(Node, HandlesFailOnceTheNodeIsGone) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    const engine::NodeHandle handle = node->handle();
    EXPECT_EQ(handle.Get(), node);
    node->Destroy();
    EXPECT_EQ(handle.Get(), node);  // still there until the end of the frame
    world.RunFrames(1);
    EXPECT_EQ(handle.Get(), nullptr);
    // A new node in the same slot has a different id.
    engine::Node* next = world.CreateNode("next");
    EXPECT_NE(next->id(), handle.id());
    EXPECT_EQ(handle.Get(), nullptr);
}

TEST(Node, ColorFromHex) {
    // The leading # is optional. Six digits mean full opacity and eight include alpha; a wrong
    // length or a non-hex digit gives an empty optional. ToHex writes the alpha too.
    EXPECT_EQ(engine::Color::FromHex("#ff0080"), engine::Color::Rgba8(255, 0, 128));
    EXPECT_EQ(engine::Color::FromHex("00000000"), engine::Color::Clear());
    EXPECT_FALSE(engine::Color::FromHex("#ff00").has_value());
    EXPECT_FALSE(engine::Color::FromHex("#gg0000").has_value());
    EXPECT_EQ(engine::Color::Rgba8(255, 234, 120).ToHex(), "#ffea78ff");
}

}  // namespace
