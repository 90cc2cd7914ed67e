/*
 * Checks how the Box2D physics world lets bodies fall: how far, how repeatably and without pushing
 * one another apart. Every test advances its own world in fixed steps of a sixtieth of a second
 * and reads positions back by body id. Ids stay valid for asking after a body is destroyed, but
 * then yield an empty state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/box2d/Box2dPhysicsWorld.h"

namespace platform {
namespace {

constexpr float kStep = 1.0F / 60.0F;

void RunSeconds(PhysicsWorld& world, float seconds) {
    // Adding 0.5 rounds to the nearest step count. 0.75 s is 45 steps, and a float quotient just
    // under 45 would otherwise lose one.
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5F); ++i) {
        world.Step(kStep);
    }
}

TEST(Box2dPhysicsWorld, ABodyFallsAboutAScreenHeightInOneSecond) {
    Box2dPhysicsWorld world;
    auto body = world.CreateDynamicBody({300.0F, 640.0F, 30.0F});
    ASSERT_NE(body, PhysicsWorld::kNoBody);
    auto start = world.GetState(body);
    EXPECT_NEAR(start.x, 300.0F, 1e-3F);
    EXPECT_NEAR(start.y, 640.0F, 1e-3F);
    EXPECT_NEAR(start.rotationDegrees, 30.0F, 1e-3F);

    RunSeconds(world, 0.5F);
    float halfway = world.GetState(body).y;
    RunSeconds(world, 0.5F);
    auto end = world.GetState(body);
    float drop = 640.0F - end.y;
    EXPECT_GT(drop, 1150.0F);
    EXPECT_LT(drop, 1450.0F);
    // Distance from rest grows with the square of time, so half the time gives a quarter of the
    // drop; 20 to 30 percent leaves room for moving in steps.
    EXPECT_GT(640.0F - halfway, drop * 0.2F);  // accelerating: the first half covers about a quarter
    EXPECT_LT(640.0F - halfway, drop * 0.3F);
    EXPECT_NEAR(end.x, 300.0F, 1e-3F);
    EXPECT_NEAR(end.rotationDegrees, 30.0F, 1e-3F);
}

TEST(Box2dPhysicsWorld, SameInputsGiveTheSamePositions) {
    // Each run builds a new world, and the heights are compared exactly, not within a tolerance.
    auto run = [] {
        Box2dPhysicsWorld world;
        std::vector<PhysicsWorld::BodyId> ids;
        for (int i = 0; i < 20; ++i) {
            ids.push_back(
                world.CreateDynamicBody({static_cast<float>(i * 37), static_cast<float>(i * 11), 0.0F}));
        }
        RunSeconds(world, 0.75F);
        std::vector<float> ys;
        for (auto id : ids) {
            ys.push_back(world.GetState(id).y);
        }
        return ys;
    };
    EXPECT_EQ(run(), run());
}

TEST(Box2dPhysicsWorld, ManyOverlappingBodiesFallTogetherAndCanBeDestroyed) {
    Box2dPhysicsWorld world;
    std::vector<PhysicsWorld::BodyId> ids;
    for (int i = 0; i < 400; ++i) {
        ids.push_back(world.CreateDynamicBody({100.0F, 200.0F, 0.0F}));
    }
    EXPECT_EQ(world.BodyCount(), 400U);
    RunSeconds(world, 0.5F);
    // Nothing pushes them apart: every body is exactly where the first one is.
    auto first = world.GetState(ids.front());
    // The fall test above allows no less than 0.2 * 1150 = 230 units in half a second, which takes
    // a body from 200 to below zero.
    EXPECT_LT(first.y, 0.0F);
    for (auto id : ids) {
        auto state = world.GetState(id);
        ASSERT_EQ(state.x, first.x);
        ASSERT_EQ(state.y, first.y);
    }

    world.DestroyBody(ids[7]);
    world.DestroyBody(ids[7]);  // twice: ignored
    world.DestroyBody(999999);  // unknown: ignored
    EXPECT_FALSE(world.HasBody(ids[7]));
    EXPECT_TRUE(world.HasBody(ids[8]));
    EXPECT_EQ(world.BodyCount(), 399U);
    // Asking for a destroyed body yields zeros and does not fail.
    auto gone = world.GetState(ids[7]);
    EXPECT_EQ(gone.x, 0.0F);
    EXPECT_EQ(gone.y, 0.0F);
    auto next = world.CreateDynamicBody({0.0F, 0.0F, 0.0F});
    EXPECT_NE(next, ids[7]);  // ids are not reused
    RunSeconds(world, 0.1F);
    // Removing one body and adding another must not stop the remaining ones from falling.
    EXPECT_LT(world.GetState(ids[8]).y, first.y);
}

}  // namespace
}  // namespace platform
