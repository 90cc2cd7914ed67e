/*
 * Checks how a world passes application pause and resume on to its components, and how its wall
 * clock moves. Listeners write tagged entries into one shared journal, so the order and number of
 * entries show who was reached and when. The clock test runs separately and follows the virtual
 * wall clock through frames, a manual advance and a reset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/UtcTime.h"

namespace {

// Notes "<tag>:pause" / "<tag>:resume" and can run a hook on each call.
class PauseListener : public engine::Component {
public:
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    // May stay empty. It runs after the journal entry, so a listener's own entry comes before
    // whatever its hook changes.
    std::function<void(bool)> hook;

protected:
    void OnApplicationPause(bool paused) override {
        journal->push_back(tag + (paused ? ":pause" : ":resume"));
        if (hook) hook(paused);
    }
};

class ApplicationPauseTest : public ::testing::Test {
protected:
    PauseListener* Listen(engine::Node* node, std::string tag) {
        // The journal pointer is filled in only after the component exists, so a listener has to
        // be created here before the pause state changes.
        auto* l = node->AddComponent<PauseListener>();
        l->journal = &journal;
        l->tag = std::move(tag);
        return l;
    }

    engine::World world;
    std::vector<std::string> journal;
};

TEST_F(ApplicationPauseTest, ReachesEveryActiveComponentInTreeOrderOncePerChange) {
    engine::Node* a = world.CreateNode("a");
    engine::Node* child = world.CreateNode("child", a);
    engine::Node* b = world.CreateNode("b");
    Listen(a, "a");
    Listen(child, "child");
    Listen(b, "b1");
    Listen(b, "b2");
    Listen(world.CreateNode("hidden", b), "hidden")->node()->SetActive(false);
    // Switches off this component alone; its node stays active, so b1 and b2 on the same node
    // still hear the change.
    Listen(b, "off")->SetEnabled(false);

    world.SetApplicationPaused(true);
    world.SetApplicationPaused(true);  // unchanged: nobody hears it again
    EXPECT_TRUE(world.applicationPaused());
    world.SetApplicationPaused(false);
    world.SetApplicationPaused(false);
    EXPECT_FALSE(world.applicationPaused());
    // A parent comes before its child, roots follow in order of creation, and components on one
    // node in order of adding. The four calls give two rounds because the repeated ones add
    // nothing.
    const std::vector<std::string> expected{"a:pause",  "child:pause",  "b1:pause",  "b2:pause",
                                            "a:resume", "child:resume", "b1:resume", "b2:resume"};
    EXPECT_EQ(journal, expected);
}

TEST_F(ApplicationPauseTest, ListenersThatChangeTheTreeAreSafe) {
    engine::Node* first = world.CreateNode("first");
    engine::Node* second = world.CreateNode("second");
    engine::Node* third = world.CreateNode("third");
    Listen(second, "second");
    Listen(third, "third");
    Listen(first, "first")->hook = [&](bool paused) {
        // On resume the hook must do nothing, because by then `second` has been destroyed and the
        // pointer is stale.
        if (!paused) return;
        second->Destroy();
        third->SetActive(false);
        Listen(world.CreateNode("late"), "late");
    };
    world.SetApplicationPaused(true);
    // The hook of "first" runs before the others are reached: one is then pending destruction, one
    // inactive, and the new one joined during the walk, so none of them hears this pause.
    EXPECT_EQ(journal, std::vector<std::string>{"first:pause"});
    // One frame carries out the deferred Destroy of `second`.
    world.RunFrames(1);
    journal.clear();
    world.SetApplicationPaused(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"first:resume", "late:resume"}));
}

TEST_F(ApplicationPauseTest, ResetForgetsThePause) {
    Listen(world.CreateNode("n"), "n");
    world.SetApplicationPaused(true);
    world.Reset();
    EXPECT_FALSE(world.applicationPaused());
}

TEST(WorldWallClockTest, VirtualByDefaultAndMovesWithTheFrames) {
    engine::World world;
    ASSERT_EQ(world.wallClock, &world.virtualWallClock());
    // 23:00 UTC, one hour before the date changes. The 2.2 s of frames and the 3600 s added below
    // lead to 00:00:02.2 on the next day.
    const std::int64_t start = platform::ParseUtcDate("20261224").value() + 23 * platform::kMillisPerHour;
    world.virtualWallClock().SetUnixMillis(start);
    world.RunFor(2.0);
    EXPECT_EQ(world.wallClock->NowUnixMillis(), start + 2000);
    world.Tick(0.2);
    EXPECT_EQ(world.wallClock->NowUnixMillis(), start + 2200);
    // Time away from the game (the app in the background) is the caller's to add.
    world.virtualWallClock().AdvanceSeconds(3600.0);
    EXPECT_EQ(platform::UtcDate(world.wallClock->NowUnixMillis()), "20261225");
    // A new game in the same world does not turn the calendar back.
    world.Reset();
    EXPECT_EQ(world.wallClock->NowUnixMillis(), start + 2200 + 3600000);
    // Reset sets the time since start back to zero but leaves the wall clock alone.
    EXPECT_EQ(world.realTime(), 0.0);
}

}  // namespace
