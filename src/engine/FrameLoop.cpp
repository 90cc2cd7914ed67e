/*
 * Advances the world's clocks and runs its frames, either in fixed steps or by measured time.
 * Every path goes through Frame, which updates the times before World::RunFrame so the world sees
 * the current frame's values.
 */
#include "engine/FrameLoop.h"

#include <algorithm>
#include <cmath>

#include "engine/World.h"

namespace engine {

namespace {
// Float sums of 1/60 land a hair short of round numbers; treat that as reached.
constexpr double kEpsilon = 1e-9;
}  // namespace

void FrameLoop::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        Frame(kStep);
    }
}

void FrameLoop::RunFor(double seconds) {
    carried_ += std::max(0.0, seconds);
    // Time short of a full step stays in carried_ for the next call.
    while (carried_ + kEpsilon >= kStep) {
        Frame(kStep);
        carried_ -= kStep;
    }
    carried_ = std::max(0.0, carried_);
}

void FrameLoop::Tick(double realSeconds) { Frame(std::clamp(realSeconds, 0.0, kMaxDelta)); }

void FrameLoop::Frame(double realSeconds) {
    if (inFrame_) {
        return;  // a frame never runs inside another
    }
    inFrame_ = true;
    ++frameCount_;
    unscaledDeltaTime_ = static_cast<float>(realSeconds);
    // A negative timeScale acts as 0: scaled time stands still while real time advances.
    const double scaled = realSeconds * static_cast<double>(std::max(0.0F, world_.timeScale));
    deltaTime_ = static_cast<float>(scaled);
    time_ += scaled;
    realTime_ += realSeconds;
    world_.virtualWallClock_.AdvanceSeconds(realSeconds);
    world_.RunFrame();
    inFrame_ = false;
}

int FrameLoop::TakePhysicsSteps() {
    // Uses the scaled delta, so physics slows down with timeScale.
    physicsCarried_ += static_cast<double>(deltaTime_);
    const int steps = static_cast<int>(std::floor((physicsCarried_ + kEpsilon) / kPhysicsStep));
    // The epsilon can grant a step slightly early; the clamp keeps the remainder from going
    // negative.
    physicsCarried_ = std::max(0.0, physicsCarried_ - steps * kPhysicsStep);
    return steps;
}

void FrameLoop::Reset() {
    frameCount_ = 0;
    deltaTime_ = 0.0F;
    unscaledDeltaTime_ = 0.0F;
    time_ = 0.0;
    realTime_ = 0.0;
    carried_ = 0.0;
    physicsCarried_ = 0.0;
}

}  // namespace engine
