#include <gtest/gtest.h>

#include "engine/PhysicsBody.h"
#include "engine/World.h"
#include "platform/box2d/Box2dPhysicsWorld.h"

namespace {

// The real Box2D world: declared before the engine world so it outlives the bodies.
class PhysicsBodyTest : public ::testing::Test {
protected:
    void SetUp() override { world.physics = &physics; }
    platform::Box2dPhysicsWorld physics;
    engine::World world;
};

TEST_F(PhysicsBodyTest, BodyStartsAtTheNodesWorldPoseAndFallsInFixedSteps) {
    engine::Node* board = world.CreateNode("board");
    board->SetLocalPosition({100, 0, 0});
    engine::Node* cell = board->CreateChild("cell");
    cell->SetLocalPosition({20, 300, 0});
    auto* body = cell->AddComponent<engine::PhysicsBody>();
    ASSERT_TRUE(body->hasBody());
    EXPECT_EQ(physics.BodyCount(), 1U);
    const auto start = physics.GetState(body->body());
    EXPECT_FLOAT_EQ(start.x, 120.0F);
    EXPECT_FLOAT_EQ(start.y, 300.0F);
    world.RunFrames(1);  // 1/60 s of game time: no whole 0.02 s step yet
    EXPECT_FLOAT_EQ(cell->localPosition().y, 300.0F);
    world.RunFrames(59);
    EXPECT_LT(cell->localPosition().y, 0.0F);  // fallen a long way in a second
    EXPECT_NEAR(cell->WorldPosition().x, physics.GetState(body->body()).x, 1e-3F);
    world.timeScale = 0.0F;
    const float frozen = cell->localPosition().y;
    world.RunFrames(30);
    EXPECT_FLOAT_EQ(cell->localPosition().y, frozen);
}

TEST_F(PhysicsBodyTest, RemovingOrDestroyingEndsTheBody) {
    engine::Node* a = world.CreateNode("a");
    engine::Node* b = world.CreateNode("b");
    auto* bodyA = a->AddComponent<engine::PhysicsBody>();
    b->AddComponent<engine::PhysicsBody>();
    EXPECT_EQ(physics.BodyCount(), 2U);
    a->RemoveComponent(bodyA);
    EXPECT_EQ(physics.BodyCount(), 1U);
    world.RunFrames(10);
    EXPECT_FLOAT_EQ(a->localPosition().y, 0.0F);  // stopped where it was
    b->Destroy();
    world.RunFrames(1);
    EXPECT_EQ(physics.BodyCount(), 0U);
}

}  // namespace
