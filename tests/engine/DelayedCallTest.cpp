/*
 * Checks calls that a component schedules for later: which clock they follow, the order they run
 * in, and how they are dropped. Frames last 1/60 s, about 0.0167 s, so the delays are chosen to
 * fall inside one frame or across several. A call ends by running once, by being cancelled through
 * its handle, or with the destruction of its owner.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestComponents.h"
#include "engine/DelayedCall.h"
#include "engine/World.h"

namespace {

TEST(DelayedCall, RunsOnceAfterItsTimeOnItsClock) {
    engine::World world;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    std::vector<std::string> fired;
    owner->CallLater(0.05F, engine::Clock::Game,
                     [&] { fired.push_back("game@" + std::to_string(world.frameCount())); });
    owner->CallLater(0.05F, engine::Clock::Real,
                     [&] { fired.push_back("real@" + std::to_string(world.frameCount())); });
    world.timeScale = 0.5F;
    // At half speed the game clock gains 1/120 s per frame, so 0.05 s takes 3 frames in real time
    // but 6 in game time.
    world.RunFrames(3);  // 0.05 s of real time
    EXPECT_EQ(fired, (std::vector<std::string>{"real@3"}));
    world.RunFrames(3);
    EXPECT_EQ(fired, (std::vector<std::string>{"real@3", "game@6"}));
    world.RunFrames(10);
    EXPECT_EQ(fired.size(), 2U);
}

TEST(DelayedCall, ZeroDelayRunsNextFrameAndEarliestDueRunsFirst) {
    engine::World world;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    std::string order;
    // Both delays are shorter than a frame and fall due together; the due time decides the order,
    // not the order of scheduling.
    owner->CallLater(0.01F, engine::Clock::Real, [&] { order += "b"; });
    owner->CallLater(0.0F, engine::Clock::Real, [&] { order += "a"; });
    world.RunFrames(1);
    EXPECT_EQ(order, "ab");
}

TEST(DelayedCall, CancelAndOwnerDestroyed) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto* owner = node->AddComponent<enginetest::Owner>();
    int runs = 0;
    engine::DelayedCall cancelled = owner->CallLater(0.1F, [&] { ++runs; });
    engine::DelayedCall dropped = owner->CallLater(0.1F, [&] { ++runs; });
    EXPECT_TRUE(cancelled.IsPending());
    cancelled.Cancel();
    EXPECT_FALSE(cancelled.IsPending());
    cancelled.Cancel();  // harmless
    node->Destroy();
    // The owner goes at the end of the first frame, well before the 0.1 s are over, and takes the
    // pending call with it.
    world.RunFor(1.0);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(dropped.IsPending());
    EXPECT_EQ(world.scheduler().pendingCallCount(), 0U);
}

TEST(DelayedCall, ChainedCallsKeepTheirRhythm) {
    engine::World world;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    int ticks = 0;
    // A std::function can refer to itself by name. It is captured by reference, so it has to
    // outlive the run.
    std::function<void()> tick = [&] {
        ++ticks;
        owner->CallLater(0.025F, engine::Clock::Real, tick);
    };
    owner->CallLater(0.025F, engine::Clock::Real, tick);
    world.RunFor(5.0);
    // 5 / 0.025 = 200. The delay is 1.5 frames, so counting each one from the frame that ran the
    // last callback would round it up to 2 frames and give only 150.
    EXPECT_EQ(ticks, 200);
}

TEST(DelayedCall, CallbackMayCancelAnotherDueInTheSameFrame) {
    engine::World world;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    int second = 0;
    engine::DelayedCall other;
    // `other` is captured by reference and receives its handle on the next line, before any frame
    // runs this callback.
    owner->CallLater(0.01F, [&] { other.Cancel(); });
    other = owner->CallLater(0.012F, [&] { ++second; });
    world.RunFrames(2);
    EXPECT_EQ(second, 0);
}

}  // namespace
