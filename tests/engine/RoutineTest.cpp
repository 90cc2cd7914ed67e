/*
 * Tests coroutines that run as routines owned by a component. StartRoutine runs the body at once
 * up to its first wait, and the world then resumes it as frames pass, by game time, real time or a
 * condition. Stopping a routine, switching its node off or destroying the node frees the coroutine
 * together with its locals. The bodies report through references to the test's journals and
 * counters, so those must stay alive as long as the routine can still touch them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestComponents.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/World.h"

namespace {

using engine::Routine;
using Journal = std::vector<std::string>;

struct Clocked {
    engine::World& world;
    Journal& j;
    void Note(const std::string& what) { j.push_back(what + "@" + std::to_string(world.frameCount())); }
};

// Takes its argument by value so that it is copied into the coroutine frame. The test passes a
// temporary, and a reference to it would dangle after the first wait.
Routine EachWait(Clocked c) {
    c.Note("start");
    co_await engine::WaitFrame{};
    c.Note("frame");
    co_await engine::WaitSeconds{0.5};
    c.Note("seconds");
    co_await engine::WaitEndOfFrame{};
    c.Note("endOfFrame");
    co_await engine::WaitRealSeconds{0.1};
    c.Note("real");
}

TEST(Routine, EachWaitResumesWhenItShould) {
    Journal j;
    engine::World world;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    owner->StartRoutine("r", EachWait({world, j}));
    EXPECT_EQ(j, (Journal{"start@0"}));  // runs at once up to its first wait
    world.RunFrames(1);
    EXPECT_EQ(j.back(), "frame@1");
    world.RunFrames(29);
    EXPECT_EQ(j.back(), "frame@1");
    world.RunFrames(1);  // 30 frames of 1/60 s after the wait began
    // The end-of-frame wait made in frame 31 resumes at the end of frame 31.
    EXPECT_EQ(j, (Journal{"start@0", "frame@1", "seconds@31", "endOfFrame@31"}));
    // 0.1 s of real time is 6 frames, counted from frame 31.
    world.RunFrames(6);
    EXPECT_EQ(j.back(), "real@37");
    EXPECT_FALSE(owner->IsRoutineRunning("r"));
}

Routine Forever(int& ticks) {
    for (;;) {
        co_await engine::WaitSeconds{1.0};
        ++ticks;
    }
}

Routine RealForever(int& ticks) {
    for (;;) {
        co_await engine::WaitRealSeconds{1.0};
        ++ticks;
    }
}

TEST(Routine, TimeScaleSlowsWaitSecondsButNotWaitRealSeconds) {
    engine::World world;
    int game = 0;
    int real = 0;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    owner->StartRoutine("game", Forever(game));
    owner->StartRoutine("real", RealForever(real));
    world.timeScale = 0.5F;
    // Four real seconds at half speed are two game seconds. With the scale at 0 below, game time
    // stands still and only the real-time routine gains three more ticks.
    world.RunFor(4.0);
    EXPECT_EQ(game, 2);
    EXPECT_EQ(real, 4);
    world.timeScale = 0.0F;
    world.RunFor(3.0);
    EXPECT_EQ(game, 2);
    EXPECT_EQ(real, 7);
}

Routine Every(double period, int& ticks) {
    for (;;) {
        co_await engine::WaitSeconds{period};
        ++ticks;
    }
}

TEST(Routine, RepeatedWaitsCarryOvershootAndDoNotDrift) {
    engine::World world;
    int ticks = 0;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    // 0.025 s is 1.5 frames: each wait overshoots, the next one is shorter.
    owner->StartRoutine(Every(0.025, ticks));
    world.RunFor(10.0);
    EXPECT_EQ(ticks, 400);
}

Routine Child(Journal& j, int& finished) {
    j.push_back("child begins");
    co_await engine::WaitFrame{};
    co_await engine::WaitFrame{};
    j.push_back("child ends");
    ++finished;
}

Routine Parent(Journal& j, int& finished) {
    j.push_back("parent begins");
    // The child runs at once, inside the same StartRoutine call, up to its own first wait. When it
    // finishes, the parent goes on in that same frame without waiting for another.
    co_await Child(j, finished);
    j.push_back("parent resumes");
    co_await engine::WaitFrame{};
    j.push_back("parent ends");
}

TEST(Routine, AwaitingNestedRoutine) {
    Journal j;
    engine::World world;
    int finished = 0;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    owner->StartRoutine("p", Parent(j, finished));
    EXPECT_EQ(j, (Journal{"parent begins", "child begins"}));
    world.RunFrames(2);
    EXPECT_EQ(j, (Journal{"parent begins", "child begins", "child ends", "parent resumes"}));
    world.RunFrames(1);
    EXPECT_EQ(j.back(), "parent ends");
    EXPECT_EQ(finished, 1);
}

// Counts how often a coroutine frame holding it is freed. It writes through the pointer in its
// destructor, so the counter must outlive the routine.
struct Guard {
    int* destroyed;
    ~Guard() { ++*destroyed; }
};

Routine Guarded(int& destroyed, int& steps) {
    Guard guard{&destroyed};
    for (;;) {
        co_await engine::WaitFrame{};
        ++steps;
    }
}

Routine NestedGuarded(int& destroyed, int& steps) {
    Guard guard{&destroyed};
    co_await Guarded(destroyed, steps);
}

TEST(Routine, StopByNameNeverResumesAndFreesTheFrame) {
    engine::World world;
    int destroyed = 0;
    int stepsA = 0;
    int stepsB = 0;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    owner->StartRoutine("a", NestedGuarded(destroyed, stepsA));
    owner->StartRoutine("b", Guarded(destroyed, stepsB));
    world.RunFrames(2);
    // Only the outer routine has a name; the nested one is owned by it and goes with it, hence two
    // guards.
    owner->StopRoutine("a");
    EXPECT_EQ(destroyed, 2);  // parent and nested frames are gone
    EXPECT_FALSE(owner->IsRoutineRunning("a"));
    EXPECT_TRUE(owner->IsRoutineRunning("b"));
    world.RunFrames(3);
    EXPECT_EQ(stepsA, 2);
    EXPECT_EQ(stepsB, 5);
    // Ends "b" while the counter still exists: it is declared after the world, so it would be gone
    // before the world is torn down.
    owner->StopAllRoutines();
    EXPECT_EQ(destroyed, 3);
}

Routine StopsItself(enginetest::Owner* self, int& after) {
    co_await engine::WaitFrame{};
    // A coroutine cannot be freed while it is executing, so the stop takes effect at its next
    // wait.
    self->StopRoutine("self");
    ++after;  // the rest of this step still runs...
    co_await engine::WaitFrame{};
    ++after;  // ...but it never resumes
}

TEST(Routine, RoutineStoppingItself) {
    engine::World world;
    int after = 0;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    owner->StartRoutine("self", StopsItself(owner, after));
    world.RunFrames(3);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(owner->IsRoutineRunning("self"));
}

TEST(Routine, DiesWithOwnerAndWithDeactivation) {
    engine::World world;
    int destroyed = 0;
    int steps = 0;
    engine::Node* node = world.CreateNode("n");
    auto* owner = node->AddComponent<enginetest::Owner>();
    owner->StartRoutine("r", Guarded(destroyed, steps));
    world.RunFrames(1);
    // Deactivation frees the routine immediately, without a frame in between. Switching the node
    // on again does not bring it back, so it is started anew.
    node->SetActive(false);
    EXPECT_EQ(destroyed, 1);
    node->SetActive(true);
    owner->StartRoutine("r", Guarded(destroyed, steps));
    node->Destroy();
    world.RunFrames(2);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(steps, 2);  // still ran in the frame whose end destroyed the node
    EXPECT_EQ(world.scheduler().routineCount(), 0U);
}

TEST(Routine, WaitUntilChecksEachFrame) {
    engine::World world;
    bool flag = false;
    int done = 0;
    auto* owner = world.CreateNode("n")->AddComponent<enginetest::Owner>();
    // Has no captures on purpose: a coroutine lambda's captures live in the lambda object, not in
    // the coroutine frame, whereas parameters are kept in the frame.
    auto waiter = [](bool& f, int& d) -> Routine {
        co_await engine::WaitUntil{[&f] { return f; }};
        ++d;
    };
    owner->StartRoutine(waiter(flag, done));
    world.RunFrames(5);
    EXPECT_EQ(done, 0);
    flag = true;
    world.RunFrames(1);
    EXPECT_EQ(done, 1);
}

TEST(Routine, RefusedOnInactiveNode) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto* owner = node->AddComponent<enginetest::Owner>();
    node->SetActive(false);
    int destroyed = 0;
    int steps = 0;
    engine::LogCapture log;
    // The coroutine is created suspended, so a refused start drops it before its guard is
    // constructed and the counter stays at 0.
    owner->StartRoutine("r", Guarded(destroyed, steps));
    EXPECT_FALSE(owner->IsRoutineRunning("r"));
    EXPECT_TRUE(log.Contains("StartRoutine 'r' refused"));
    world.RunFrames(2);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(destroyed, 0);  // its body never began
}

}  // namespace
