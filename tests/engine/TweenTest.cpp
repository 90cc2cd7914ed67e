/*
 * Checks tweens by running whole frames of a simulated world and reading the animated value
 * afterwards. A tween is created through the world's manager, set up by chained calls, advanced
 * with each frame and dropped when it completes, is killed or loses its target. Durations are
 * chosen so that the interesting moments fall on frame boundaries: 30 frames are half a second.
 */
#include <gtest/gtest.h>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/TweenManager.h"
#include "engine/World.h"

namespace {

using engine::Ease;
using engine::Vec3;

// 60 frames a second: a duration of n/60 s ends exactly on frame n.
constexpr float kFrame = 1.0F / 60.0F;

// Halfway the value may be off by rounding, but the end must be the target itself, after which the
// manager no longer counts the tween.
TEST(Tween, MoveToFollowsTheEasingAndLandsExactly) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    node->SetLocalPosition({0, 0, 0});
    world.tweens().MoveTo(*node, {100, 0, 0}, 1.0F).SetEase(Ease::Linear);
    world.RunFrames(30);
    EXPECT_NEAR(node->localPosition().x, 50.0F, 1e-3F);
    world.RunFrames(30);
    EXPECT_FLOAT_EQ(node->localPosition().x, 100.0F);
    EXPECT_EQ(world.tweens().playingCount(), 0U);
}

TEST(Tween, DefaultEaseIsOutQuadAndCurvesComeFromTheLibrary) {
    EXPECT_FLOAT_EQ(engine::Evaluate(Ease::OutQuad, 0.5F), 0.75F);
    EXPECT_FLOAT_EQ(engine::Evaluate(Ease::InQuad, 0.5F), 0.25F);
    EXPECT_NEAR(engine::Evaluate(Ease::InOutSine, 0.25F), 0.1464466F, 1e-6F);
    // 1 - 2^(-10 * 0.5) = 0.96875. The same formula gives about 0.999 at 1, so the end value has
    // to be set separately.
    EXPECT_NEAR(engine::Evaluate(Ease::OutExpo, 0.5F), 0.96875F, 1e-6F);
    EXPECT_FLOAT_EQ(engine::Evaluate(Ease::OutExpo, 1.0F), 1.0F);  // pinned at the end
    EXPECT_EQ(engine::EaseFromName("InOutSine"), Ease::InOutSine);
    EXPECT_FALSE(engine::EaseFromName("Wobbly").has_value());

    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto& tween = world.tweens().RotateTo(*node, 100.0F, 1.0F);
    EXPECT_EQ(tween.ease(), Ease::OutQuad);
    world.RunFrames(30);
    // At half time OutQuad has covered 0.75 of the way, which is 75 of 100 degrees; linear easing
    // would give 50.
    EXPECT_NEAR(node->localRotationZ(), 75.0F, 1e-3F);
}

// A relative tween reads its start value when the delay is over, not when it is created. Here 30 -
// 180 = -150, and the angle is not wrapped into a positive range.
TEST(Tween, DelayAndRelativeRotationCaptureStartWhenBegun) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    world.tweens().RotateBy(*node, -180.0F, 0.5F).SetDelay(0.5F).SetEase(Ease::Linear);
    world.RunFrames(15);
    node->SetLocalRotationZ(30.0F);  // changed during the delay: the tween starts from here
    world.RunFrames(15);
    EXPECT_NEAR(node->localRotationZ(), 30.0F, 1e-3F);
    world.RunFrames(30);
    EXPECT_FLOAT_EQ(node->localRotationZ(), -150.0F);
}

TEST(Tween, LoopsRestartAndYoyo) {
    engine::World world;
    engine::Node* a = world.CreateNode("a");
    engine::Node* b = world.CreateNode("b");
    int completed = 0;
    world.tweens()
        .ScaleTo(*a, {2, 2, 1}, 0.5F)
        .SetEase(Ease::Linear)
        .SetLoops(2, engine::LoopType::Restart)
        .OnComplete([&] { ++completed; });
    world.tweens().ScaleTo(*b, {2, 2, 1}, 0.5F).SetEase(Ease::Linear).SetLoops(2, engine::LoopType::Yoyo);
    // Both are at 1.5 here but move in opposite directions: the restarted one goes from 1 to 2
    // again, the yoyo back from 2 to 1.
    world.RunFrames(45);  // 0.75 s: halfway through the second loop
    EXPECT_NEAR(a->localScale().x, 1.5F, 1e-3F);
    EXPECT_NEAR(b->localScale().x, 1.5F, 1e-3F);
    world.RunFrames(15);
    EXPECT_FLOAT_EQ(a->localScale().x, 2.0F);
    EXPECT_FLOAT_EQ(b->localScale().x, 1.0F);  // yoyo ends where it began
    // OnComplete fires once after the last loop, not after each one.
    EXPECT_EQ(completed, 1);
}

TEST(Tween, InfiniteLoopRunsUntilKilled) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto handle =
        world.tweens().MoveTo(*node, {10, 0, 0}, 0.1F).SetLoops(-1, engine::LoopType::Yoyo).handle();
    // A hundred loops of 0.1 s; with -1 the tween never completes by itself.
    world.RunFor(10.0);
    EXPECT_TRUE(handle.IsActive());
    handle.Kill();
    EXPECT_FALSE(handle.IsActive());
}

TEST(Tween, KillByTargetAndCompleteOnKill) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto* image = node->AddComponent<engine::Image>();
    int completes = 0;
    world.tweens().ColorTo(*image, engine::Color::Clear(), 1.0F).OnComplete([&] { ++completes; });
    world.tweens().FillTo(*image, 0.0F, 1.0F);
    world.tweens().MoveTo(*node, {5, 5, 0}, 1.0F).OnComplete([&] { ++completes; });
    world.RunFrames(10);
    // Matches by target: the colour and fill tweens belong to the image. The move on the same node
    // has the node as its target and is not counted.
    EXPECT_EQ(world.tweens().KillTweens(image), 2);
    EXPECT_EQ(completes, 0);  // killed, not completed
    // With true the tween is first brought to its end, so the node jumps to (5, 5, 0) and
    // OnComplete fires.
    EXPECT_EQ(world.tweens().KillTweens(node, true), 1);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(node->localPosition(), (Vec3{5, 5, 0}));
    world.RunFrames(60);
    // Killed after 10 of 60 frames, the fill keeps its partial value. Had the tween gone on, it
    // would have reached 0 by now.
    EXPECT_GT(image->fillAmount, 0.0F);
}

// One tween targets a component and the other the node. Destroying the node ends both without
// calling OnComplete.
TEST(Tween, DroppedSilentlyWithTheirNode) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto* group = node->AddComponent<engine::CanvasGroup>();
    int completes = 0;
    world.tweens().FadeTo(*group, 0.0F, 1.0F).OnComplete([&] { ++completes; });
    world.tweens().MovePath(*node, {{10, 0, 0}, {10, 10, 0}}, 1.0F).OnComplete([&] { ++completes; });
    world.RunFrames(10);
    node->Destroy();
    // Longer than the 50 frames both tweens had left, so a late completion would show.
    world.RunFrames(100);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(world.tweens().playingCount(), 0U);
}

// The node lives on and only the component goes, so checking the node alone would not be enough to
// end the tween.
TEST(Tween, RemovedComponentEndsItsTweens) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto* image = node->AddComponent<engine::Image>();
    world.tweens().FadeTo(*image, 0.0F, 1.0F);
    world.RunFrames(5);
    node->RemoveComponent(image);
    world.RunFrames(5);  // ASan: the tween must not touch the freed image
    EXPECT_EQ(world.tweens().playingCount(), 0U);
}

// By default time is spread over the path's length; PerSegment gives each segment an equal share
// of the time, whatever its length.
TEST(Tween, MovePathConstantSpeedAndPerSegment) {
    engine::World world;
    engine::Node* a = world.CreateNode("a");
    engine::Node* b = world.CreateNode("b");
    // From the origin: a 30-unit segment then a 10-unit one.
    const std::vector<Vec3> path{{30, 0, 0}, {30, 10, 0}};
    world.tweens().MovePath(*a, path, 1.0F).SetEase(Ease::Linear);
    world.tweens().MovePath(*b, path, 1.0F, engine::PathTiming::PerSegment).SetEase(Ease::Linear);
    world.RunFrames(30);
    EXPECT_NEAR(a->localPosition().x, 20.0F, 1e-3F);  // half of 40 units
    EXPECT_NEAR(b->localPosition().x, 30.0F, 1e-3F);  // end of the first segment
    world.RunFrames(15);
    // After 0.75 s the first has covered 30 of 40 units and is just at the corner. The second is
    // halfway through its second segment, at y = 5.
    EXPECT_NEAR(a->localPosition().x, 30.0F, 1e-3F);
    EXPECT_NEAR(b->localPosition().y, 5.0F, 1e-3F);
    world.RunFrames(15);
    EXPECT_EQ(a->localPosition(), (Vec3{30, 10, 0}));
    EXPECT_EQ(b->localPosition(), (Vec3{30, 10, 0}));
}

TEST(Tween, OvershootIsHandedOnToWhatCompletionStarts) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    // A chain of 1.5-frame delays: each completion starts the next one; with the
    // overshoot carried, 40 of them take exactly 60 frames.
    int done = 0;
    // The lambda refers to next itself, so next has to stay in scope for as long as the chain
    // runs.
    std::function<void()> next = [&] {
        if (++done < 40) {
            world.tweens().Delay(1.5F * kFrame, node).OnComplete(next);
        }
    };
    world.tweens().Delay(1.5F * kFrame, node).OnComplete(next);
    world.RunFrames(59);
    // The 39th delay ends at 58.5 frames and the 40th at 60. Without the carried time each delay
    // would take two whole frames, 80 in all.
    EXPECT_EQ(done, 39);
    world.RunFrames(1);
    EXPECT_EQ(done, 40);
}

TEST(Tween, RealClockIgnoresTimeScale) {
    engine::World world;
    engine::Node* a = world.CreateNode("a");
    engine::Node* b = world.CreateNode("b");
    world.tweens().MoveTo(*a, {60, 0, 0}, 1.0F).SetEase(Ease::Linear);
    world.tweens().MoveTo(*b, {60, 0, 0}, 1.0F).SetEase(Ease::Linear).SetClock(engine::Clock::Real);
    // Set after both tweens were created: the scale acts on each frame's time step, so the scaled
    // tween stands still while the real one reaches half its way.
    world.timeScale = 0.0F;
    world.RunFrames(30);
    EXPECT_FLOAT_EQ(a->localPosition().x, 0.0F);
    EXPECT_NEAR(b->localPosition().x, 30.0F, 1e-3F);
}

}  // namespace
