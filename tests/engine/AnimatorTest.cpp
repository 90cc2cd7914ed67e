/*
 * Plays keyframed clips on a small node tree and checks the values they set, the events they send
 * and the errors they log. The fixture parses one set of clips, plays them by name and steps the
 * world in frames of 1/60 s, so clip times translate directly into frame counts. Events go both to
 * a receiver component on the animated node and to the animator's own onEvent listeners, while
 * onFinished reports a clip that reached its end. The clip tests at the end work without the
 * fixture, on broken clip data and on an animator built from a template.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/CanvasGroup.h"
#include "engine/Log.h"
#include "engine/Template.h"
#include "engine/World.h"

namespace {

using nlohmann::json;

// Like a popup: handles "Close" by destroying its own node at once.
class Closer : public engine::Component, public engine::IAnimationEventReceiver {
public:
    // Must be set before a clip sends an event, since OnAnimationEvent uses it without a null
    // check.
    std::vector<std::string>* calls = nullptr;
    bool OnAnimationEvent(std::string_view function, std::string_view param) override {
        calls->push_back(std::string(function) + "(" + std::string(param) + ")");
        if (function == "Close") {
            // The call is noted before this line, so nothing of this component has to be read once
            // its node is destroyed.
            node()->DestroyImmediate();
            return true;
        }
        // False for "Opened", which therefore counts as unhandled; the test for the "has no
        // receiver" log line depends on that.
        return function == "PlaySound";
    }
};

// "Open" gives no duration and ends with its last key at 1.0 s. "Exit" has no tracks and sets its
// length itself, with the event exactly at its end. "Pulse" peaks halfway through each pass of one
// second.
const char* kClips = R"([
  {"name": "Open", "tracks": [
     {"path": "Door", "property": "anchoredPosition", "keys": [[0, [0, 0]], [1.0, [-400, 0], "OutQuad"]]},
     {"path": "Map", "property": "active", "keys": [[0, false], [0.5, true]]},
     {"property": "alpha", "keys": [[0, 0], [0.25, 1]]}
   ],
   "events": [{"time": 0.0, "function": "PlaySound", "param": "Door"}, {"time": 1.0, "function": "Opened"}]},
  {"name": "Exit", "duration": 0.5, "events": [{"time": 0.5, "function": "Close"}]},
  {"name": "Pulse", "loop": true, "tracks": [{"property": "localScale", "keys": [[0, [1, 1]], [0.5, [2, 2]], [1.0, [1, 1]]]}],
   "events": [{"time": 0.5, "function": "PlaySound", "param": "tick"}]}
])";

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = world.CreateNode("canvas");
        root->AddComponent<engine::CanvasGroup>();
        door = root->CreateChild("Door");
        map = root->CreateChild("Map");
        map->SetActive(false);
        closer = root->AddComponent<Closer>();
        closer->calls = &calls;
        animator = root->AddComponent<engine::Animator>();
        // An assertion here stops the set-up, so no test body runs with clips that failed to load.
        ASSERT_TRUE(animator->AddClips(json::parse(kClips), "test clips"));
        animator->onFinished.Add([this](std::string_view name) { finished.emplace_back(name); });
    }
    std::vector<std::string> calls;
    std::vector<std::string> finished;
    // Declared after the two vectors and so destroyed before them: components and listeners that
    // point at the vectors are gone first.
    engine::World world;
    engine::Node* root = nullptr;
    engine::Node* door = nullptr;
    engine::Node* map = nullptr;
    Closer* closer = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(AnimatorTest, PlaysTracksAndEventsInTimeOrder) {
    std::vector<std::string> heard;
    animator->onEvent.Add([&](std::string_view f, std::string_view) { heard.emplace_back(f); });
    animator->Play("Open");
    // No frame has run yet, so Play itself must have applied the keys at time 0.
    EXPECT_FLOAT_EQ(root->GetComponent<engine::CanvasGroup>()->alpha, 0.0F);  // first frame shown at once
    world.RunFrames(30);
    // 30 frames are 0.5 s, where OutQuad gives 1 - (1 - 0.5)^2 = 0.75, and 0.75 * -400 = -300.
    EXPECT_NEAR(door->anchoredPosition().x, -300.0F, 1e-2F);  // OutQuad at half time
    EXPECT_TRUE(map->activeSelf());
    EXPECT_FLOAT_EQ(root->GetComponent<engine::CanvasGroup>()->alpha, 1.0F);
    EXPECT_EQ(calls, (std::vector<std::string>{"PlaySound(Door)"}));
    EXPECT_TRUE(finished.empty());
    world.RunFrames(30);
    EXPECT_FLOAT_EQ(door->anchoredPosition().x, -400.0F);
    // onEvent hears "Opened" even though the receiver on the node returns false for it.
    EXPECT_EQ(heard, (std::vector<std::string>{"PlaySound", "Opened"}));
    EXPECT_EQ(finished, (std::vector<std::string>{"Open"}));
    EXPECT_FALSE(animator->IsPlaying());
}

TEST_F(AnimatorTest, EventThatDestroysTheNodeEndsPlaySafely) {
    animator->Play("Exit");
    // 40 frames are about 0.67 s, past the event at 0.5 s. That event removes the animator
    // together with its node, so the end of the clip is never announced.
    world.RunFrames(40);
    EXPECT_EQ(calls, (std::vector<std::string>{"Close()"}));
    EXPECT_EQ(world.nodeCount(), 0U);
    EXPECT_TRUE(finished.empty());
}

TEST_F(AnimatorTest, LoopingClipDeliversEventsEveryPass) {
    animator->Play("Pulse");
    // Two full passes and half of a third: the event falls at 0.5, 1.5 and 2.5 s, and the scale
    // stands at its peak of 2.
    world.RunFor(2.5);
    EXPECT_EQ(calls.size(), 3U);
    EXPECT_NEAR(root->localScale().x, 2.0F, 1e-3F);
    EXPECT_TRUE(animator->IsPlaying());
}

TEST_F(AnimatorTest, UnknownStateAndUnhandledEventAreLogged) {
    engine::LogCapture log;
    animator->Play("Nope");
    EXPECT_TRUE(log.Contains("no state \"Nope\""));
    EXPECT_EQ(animator->currentState(), "");
    animator->Play("Open");
    world.RunFor(1.1);
    EXPECT_TRUE(log.Contains("event \"Opened\" of clip \"Open\" has no receiver"));
}

TEST(AnimatorClips, BrokenClipsAreRefusedWithTheirPath) {
    struct Case {
        const char* clips;
        const char* logged;
    };
    const Case cases[] = {
        {R"([{"tracks": []}])", "x: [0]: expected a clip object"},
        {R"([{"name": "A", "tracks": [{"property": "wobble", "keys": [[0, 1]]}]}])",
         "x: [0].tracks[0].property: unknown property \"wobble\""},
        {R"([{"name": "A", "tracks": [{"property": "alpha", "keys": [[0, "x"]]}]}])",
         "x: [0].tracks[0].keys[0]:"},
        {R"([{"name": "A", "events": [{"time": 1}]}])", "x: [0].events[0]:"},
    };
    // "x" is the source name passed to AddClips. Each message starts with it and then gives the
    // path to the bad element, such as clip 0, track 0, key 0.
    for (const Case& c : cases) {
        engine::World world;
        auto* animator = world.CreateNode("n")->AddComponent<engine::Animator>();
        engine::LogCapture log;
        EXPECT_FALSE(animator->AddClips(json::parse(c.clips), "x"));
        // The first logged line is printed on failure; the check for an empty log keeps index 0
        // valid.
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
    }
}

TEST(AnimatorClips, FromTemplateWithDefaultState) {
    engine::World world;
    world.templates().AddFromText("Templates/POPUP", R"({
      "components": [{"type": "CanvasGroup"},
                     {"type": "Animator", "defaultState": "In",
                      "clips": [{"name": "In", "tracks": [{"property": "alpha", "keys": [[0, 0], [0.5, 1]]}]}]}]})");
    engine::Node* popup = world.Instantiate("Templates/POPUP", nullptr);
    ASSERT_NE(popup, nullptr);
    auto* animator = popup->GetComponent<engine::Animator>();
    // Nothing calls Play here: instantiating the template has already started the default state,
    // before any frame.
    EXPECT_TRUE(animator->IsPlaying());
    EXPECT_EQ(animator->currentState(), "In");
    world.RunFor(0.5);
    EXPECT_FLOAT_EQ(popup->GetComponent<engine::CanvasGroup>()->alpha, 1.0F);
}

}  // namespace
