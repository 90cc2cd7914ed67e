/*
 * Checks how a world turns elapsed time into frames, the order of work inside a frame, and what a
 * reset or a scene switch leaves behind. RunFor cuts time into steps of 1/60 s, RunFrames counts
 * steps, and Tick runs one frame of a given length. Most tests note events in a vector or counter
 * and compare it after a known number of frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TestComponents.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace {

TEST(FrameLoop, RunForCarriesWhatIsLeftOfAStep) {
    engine::World world;
    // Shorter than one step, so no frame runs, but the time is kept: the next 0.01 s brings the
    // total to 0.02 s, enough for one.
    world.RunFor(0.01);
    EXPECT_EQ(world.frameCount(), 0);
    world.RunFor(0.01);
    EXPECT_EQ(world.frameCount(), 1);
    world.RunFor(2.5);
    EXPECT_EQ(world.frameCount(), 151);  // 0.02 + 2.5 = 2.52 s = 151.2 steps
    EXPECT_NEAR(world.realTime(), 151.0 / 60.0, 1e-9);
}

TEST(FrameLoop, ClocksAndDeltas) {
    engine::World world;
    world.timeScale = 0.5F;
    world.RunFrames(60);
    EXPECT_NEAR(world.time(), 0.5, 1e-6);
    EXPECT_NEAR(world.realTime(), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(world.deltaTime(), 0.5F / 60.0F);
    EXPECT_FLOAT_EQ(world.unscaledDeltaTime(), 1.0F / 60.0F);
    world.Tick(5.0);  // a stall counts as the longest frame
    EXPECT_FLOAT_EQ(world.unscaledDeltaTime(), static_cast<float>(engine::FrameLoop::kMaxDelta));
}

TEST(FrameLoop, PhaseOrderWithinOneFrame) {
    std::vector<std::string> order;
    engine::World world;
    auto* rec = world.CreateNode("n")->AddComponent<enginetest::Recorder>();
    // Gets Start and the first Update out of the way, so that the list below holds the second
    // frame alone.
    world.RunFrames(1);
    rec->onUpdate = [&](float) { order.push_back("update"); };
    world.mainThread().Post([&] { order.push_back("main-thread"); });
    world.renderHook = [&](engine::World&) { order.push_back("render"); };
    // The vector comes in as a parameter because parameters are kept with the coroutine, while
    // captures stay in the lambda object. Being a reference, it must still outlive the routine.
    auto routine = [](std::vector<std::string>& o) -> engine::Routine {
        co_await engine::WaitFrame{};
        o.push_back("routine");
        co_await engine::WaitEndOfFrame{};
        o.push_back("end-of-frame");
    };
    rec->StartRoutine(routine(order));
    rec->CallLater(0.0F, [&] { order.push_back("delayed"); });
    world.tweens().Delay(0.0F).OnComplete([&] { order.push_back("tween"); });
    world.RunFrames(1);
    // The work was registered in another order, for example the render hook before the delayed
    // call, so this list shows the phases of the frame and not the order of registration.
    EXPECT_EQ(order, (std::vector<std::string>{"main-thread", "update", "routine", "delayed", "tween",
                                               "end-of-frame", "render"}));
}

TEST(FrameLoop, MainThreadQueueRunsWorkPostedFromOtherThreads) {
    engine::World world;
    int ran = 0;
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i) {
            // The worker only queues the work; the counter changes later, inside RunFrames on the
            // main thread, and so needs no lock.
            world.mainThread().Post([&] { ++ran; });
        }
    });
    worker.join();
    EXPECT_EQ(ran, 0);
    world.RunFrames(1);
    EXPECT_EQ(ran, 10);
}

TEST(World, ResetTearsEverythingDownAndRunsHooks) {
    static int hookRuns = 0;
    static bool registered = false;
    // Hooks belong to the class and outlast this world, so the guard stops a repeated run in the
    // same process from adding a second one. The counter is static for the same reason.
    if (!registered) {
        registered = true;
        engine::World::AddResetHook([] { ++hookRuns; });
    }
    const int before = hookRuns;
    std::vector<std::string> journal;
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    node->AddComponent<enginetest::Recorder>(&journal, "r");
    auto* owner = node->AddComponent<enginetest::Owner>();
    int calls = 0;
    owner->CallLater(0.1F, [&] { ++calls; });
    world.tweens().MoveTo(*node, {1, 1, 0}, 1.0F);
    world.timeScale = 0.25F;
    // Two frames are shorter than the 0.1 s delay, so the call is still pending when the reset
    // comes.
    world.RunFrames(2);
    world.mainThread().Post([&] { ++calls; });
    world.Reset();
    EXPECT_EQ(journal.back(), "r:OnDestroy");
    EXPECT_EQ(world.nodeCount(), 0U);
    EXPECT_TRUE(world.roots().empty());
    EXPECT_EQ(world.tweens().playingCount(), 0U);
    EXPECT_EQ(world.frameCount(), 0);
    EXPECT_FLOAT_EQ(world.timeScale, 1.0F);
    EXPECT_EQ(hookRuns, before + 1);
    // Long enough for the delayed call and the posted work to have run, had the reset not dropped
    // them.
    world.RunFor(1.0);
    EXPECT_EQ(calls, 0);
}

TEST(World, CurrentWorldAndLoadSceneKeepsSurvivors) {
    EXPECT_EQ(engine::World::Current(), nullptr);
    {
        // The inner block destroys the world before the last check, which expects no current world
        // again.
        engine::World world;
        EXPECT_EQ(engine::World::Current(), &world);
        world.templates().AddFromText("Scene_Game", R"({"name": "Game", "children": [{"name": "Board"}]})");
        engine::Node* keeper = world.CreateNode("Manager");
        keeper->survivesSceneSwitch = true;
        world.CreateNode("Splash");
        engine::Node* scene = world.LoadScene("Scene_Game");
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(world.roots().size(), 2U);
        // The surviving node keeps its place ahead of the new scene, and "Splash" is gone.
        EXPECT_EQ(world.roots()[0], keeper);
        // The path starts with the node name from the template text, "Game", not with the key
        // "Scene_Game".
        EXPECT_EQ(world.Find("Game/Board"), scene->child(0));
    }
    EXPECT_EQ(engine::World::Current(), nullptr);
}

TEST(WorldDeathTest, ResetInsideAFrameIsRefused) {
    auto resetInFrame = [] {
        engine::World world;
        auto* rec = world.CreateNode("n")->AddComponent<enginetest::Recorder>();
        rec->onUpdate = [&](float) { world.Reset(); };
        world.RunFrames(1);
        return world.nodeCount();
    };
#ifndef NDEBUG
    // With assertions enabled, the refusal ends the process; EXPECT_DEATH runs the call in a child
    // process, so the test run goes on.
    EXPECT_DEATH(resetInFrame(), "World::Reset inside a frame");
#else
    engine::LogCapture log;
    EXPECT_EQ(resetInFrame(), 1U);  // refused: the tree is still there
    EXPECT_TRUE(log.Contains("World::Reset called inside a frame"));
#endif
}

}  // namespace
