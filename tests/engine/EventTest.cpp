/*
 * Checks the order in which an event runs its listeners and what happens when listeners are added
 * or removed, also from inside a running listener. Add returns an id, which is the only handle
 * used for removal. The last test covers the link to World::Reset, which empties events unless
 * they were built as local ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/World.h"

namespace {

using engine::Event;
using engine::IntEventHandler;
using engine::VoidEventHandler;

TEST(Event, RunsListenersInOrderOfAddingAndNothingWithoutListeners) {
    IntEventHandler event;
    event.Invoke(3);  // no listener: nothing happens
    std::vector<std::string> calls;
    event.Add([&](std::int32_t v) { calls.push_back("a" + std::to_string(v)); });
    const auto b = event.Add([&](std::int32_t v) { calls.push_back("b" + std::to_string(v)); });
    event.Add([&](std::int32_t v) { calls.push_back("c" + std::to_string(v)); });
    event.Invoke(1);
    EXPECT_TRUE(event.Remove(b));
    // The id is used up by the first removal, so the second finds nothing and returns false.
    EXPECT_FALSE(event.Remove(b));
    event.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
}

TEST(Event, AddDuringInvokeWaitsForNextInvokeRemoveTakesEffectAtOnce) {
    VoidEventHandler event;
    std::vector<std::string> calls;
    engine::ListenerId second = 0;
    event.Add([&] {
        calls.push_back("first");
        // The id is read when the listener runs, after the assignment further down, and so names
        // the second listener.
        event.Remove(second);  // later listener of this very Invoke is skipped
        event.Add([&] { calls.push_back("added"); });
    });
    second = event.Add([&] { calls.push_back("second"); });
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
    // "first" and two copies of "added": the second Invoke added another one, which has not run
    // yet.
    EXPECT_EQ(event.ListenerCount(), 3U);
}

TEST(Event, ListenerRemovingItselfWhileRunningIsSafe) {
    VoidEventHandler event;
    int runs = 0;
    engine::ListenerId self = 0;
    self = event.Add([&] {
        ++runs;
        // Removes the listener while its own code is still running, so the event must not destroy
        // the callable before it returns.
        event.Remove(self);
    });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(event.ListenerCount(), 0U);
}

struct Announcer {
    static inline VoidEventHandler OnSomething;
};

TEST(Event, WorldResetClearsClassWideEventsButNotLocalOnes) {
    engine::World world;
    int classWide = 0;
    int local = 0;
    // The tag keeps this event out of the clearing done by World::Reset; without it, `local` would
    // stay 0.
    Event<> mine{engine::LocalEvent{}};
    Announcer::OnSomething.Add([&] { ++classWide; });
    mine.Add([&] { ++local; });
    world.Reset();
    Announcer::OnSomething.Invoke();
    mine.Invoke();
    EXPECT_EQ(classWide, 0);
    EXPECT_EQ(local, 1);
}

}  // namespace
