/*
 * Tests sequences, which place tweens, pauses and callbacks on one shared timeline. The tween
 * manager creates both the sequence and its parts; once added, a part is driven by the sequence
 * and no longer plays by itself. Running the world moves the timeline on, and the checks read the
 * node's transform or count callbacks. Looping, killing and parts whose target has gone are
 * covered as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Image.h"
#include "engine/Sequence.h"
#include "engine/TweenManager.h"
#include "engine/World.h"

namespace {

using engine::Ease;

TEST(Sequence, AppendJoinIntervalAndCallbacksInTimelineOrder) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto& tweens = world.tweens();
    std::string log;
    auto& seq = tweens.CreateSequence();
    // Append starts where the timeline ends, and Join starts together with the part before it. The
    // move takes 0 to 1 s with the scale over its first half, A fires at 1 s, the pause lasts
    // until B at 1.5 s, and the turn ends at 2 s. At 60 frames a second that makes frames 60, 90
    // and 120.
    seq.Append(tweens.MoveTo(*node, {60, 0, 0}, 1.0F).SetEase(Ease::Linear))
        .Join(tweens.ScaleTo(*node, {2, 2, 1}, 0.5F).SetEase(Ease::Linear))
        .AppendCallback([&] { log += "A@" + std::to_string(world.frameCount()) + " "; })
        .AppendInterval(0.5F)
        .AppendCallback([&] { log += "B@" + std::to_string(world.frameCount()) + " "; })
        .Append(tweens.RotateTo(*node, 90.0F, 0.5F).SetEase(Ease::Linear));
    seq.OnComplete([&] { log += "done@" + std::to_string(world.frameCount()); });
    EXPECT_FLOAT_EQ(seq.duration(), 2.0F);
    EXPECT_EQ(tweens.playingCount(), 1U);  // the parts belong to the sequence
    world.RunFrames(30);
    EXPECT_NEAR(node->localPosition().x, 30.0F, 1e-3F);
    EXPECT_FLOAT_EQ(node->localScale().x, 2.0F);
    world.RunFrames(30);
    EXPECT_EQ(log, "A@60 ");
    world.RunFrames(45);
    // Frame 105 is 1.75 s, halfway through the turn.
    EXPECT_NEAR(node->localRotationZ(), 45.0F, 1e-3F);
    world.RunFrames(15);
    EXPECT_EQ(log, "A@60 B@90 done@120");
    EXPECT_FLOAT_EQ(node->localRotationZ(), 90.0F);
}

TEST(Sequence, LaterPartStartsFromWhereTheEarlierEnded) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto& tweens = world.tweens();
    auto& seq = tweens.CreateSequence();
    seq.Append(tweens.MoveTo(*node, {10, 0, 0}, 0.5F).SetEase(Ease::Linear))
        .Append(tweens.MoveTo(*node, {10, 20, 0}, 0.5F).SetEase(Ease::Linear));
    // One big step crosses both parts; the second must still start at (10, 0).
    world.RunFor(0.75);
    // The second move is halfway, 0.25 s of 0.5 s. Had it taken its start when it was created, at
    // (0, 0), x would be 5 here instead of 10.
    EXPECT_NEAR(node->localPosition().x, 10.0F, 1e-3F);
    EXPECT_NEAR(node->localPosition().y, 10.0F, 1e-3F);
}

TEST(Sequence, RestartLoopsReplayCallbacksAndPartsDieWithTheirNode) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    engine::Node* doomed = world.CreateNode("doomed");
    auto& tweens = world.tweens();
    int calls = 0;
    auto& seq = tweens.CreateSequence();
    seq.Append(tweens.MoveTo(*doomed, {10, 0, 0}, 0.25F))
        .AppendCallback([&] { ++calls; })
        .Append(tweens.MoveTo(*node, {10, 0, 0}, 0.25F).SetEase(Ease::Linear));
    seq.SetLoops(3, engine::LoopType::Restart);
    // A third of a second: the first loop has passed the doomed node's move and the callback and
    // is now in the second move.
    world.RunFrames(20);
    doomed->Destroy();
    world.RunFor(2.0);
    // The part that lost its node does not end the sequence; the other two loops still run and
    // call back once each.
    EXPECT_EQ(calls, 3);
    EXPECT_FLOAT_EQ(node->localPosition().x, 10.0F);
    EXPECT_EQ(tweens.playingCount(), 0U);
}

TEST(Sequence, YoyoPlaysBackwards) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto& tweens = world.tweens();
    auto& seq = tweens.CreateSequence();
    seq.Append(tweens.MoveTo(*node, {60, 0, 0}, 1.0F).SetEase(Ease::Linear));
    seq.SetLoops(2, engine::LoopType::Yoyo);
    // 1.5 s is halfway through the backward pass, so x has come down from 60 to 30.
    world.RunFrames(90);
    EXPECT_NEAR(node->localPosition().x, 30.0F, 1e-3F);
    world.RunFrames(30);
    EXPECT_NEAR(node->localPosition().x, 0.0F, 1e-3F);
}

TEST(Sequence, KillingTheSequenceStopsItsParts) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto& tweens = world.tweens();
    int calls = 0;
    auto& seq = tweens.CreateSequence();
    seq.AppendInterval(0.5F).AppendCallback([&] { ++calls; });
    const auto handle = seq.handle();
    world.RunFrames(10);
    // Killed at about 0.17 s, before the callback's time of 0.5 s, so running past that time must
    // not fire it.
    handle.Kill();
    world.RunFor(1.0);
    EXPECT_EQ(calls, 0);
    (void)node;
}

TEST(Sequence, PartOnARemovedComponentIsSkipped) {
    engine::World world;
    engine::Node* node = world.CreateNode("n");
    auto* image = node->AddComponent<engine::Image>();
    auto& tweens = world.tweens();
    auto& seq = tweens.CreateSequence();
    seq.Append(tweens.FadeTo(*image, 0.0F, 0.5F)).Append(tweens.MoveTo(*node, {10, 0, 0}, 0.5F));
    world.RunFrames(10);
    // The fade is about a third done here. Only the component goes; its node stays, so the move
    // after the fade can still finish.
    node->RemoveComponent(image);
    world.RunFor(1.0);  // ASan: the fade must not write to the removed image
    EXPECT_FLOAT_EQ(node->localPosition().x, 10.0F);
}

}  // namespace
