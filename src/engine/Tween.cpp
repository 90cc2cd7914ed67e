/*
 * Turns elapsed time into animation progress. Step adds a time slice and hands the new position to
 * Goto, which takes off the delay, picks the loop and passes the time within it to ShowLoop; that
 * applies yoyo and easing and calls Apply. Begin runs once, on first leaving the delay, so it
 * comes before any Apply. Handles hold just an id and look their tween up in the current world.
 */
#include "engine/Tween.h"

#include <cmath>

#include "engine/TweenManager.h"
#include "engine/World.h"

namespace engine {

namespace {
constexpr double kEpsilon = 1e-6;
}

bool TweenHandle::IsActive() const {
    World* world = World::Current();
    return world != nullptr && world->tweens().IsActive(*this);
}

void TweenHandle::Kill(bool complete) const {
    if (World* world = World::Current(); world != nullptr) {
        world->tweens().Kill(*this, complete);
    }
}

Tween::Tween(float duration, const void* target, NodeHandle node)
    : duration_(duration > 0.0F ? duration : 0.0F), target_(target), node_(node) {}

Tween& Tween::SetDelay(float seconds) {
    delay_ = seconds > 0.0F ? seconds : 0.0F;
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    // Every negative count becomes -1, the endless marker tested elsewhere as loops_ < 0; zero
    // becomes one play.
    loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    if (loops_ < 0 && duration_ <= 0.0F) {
        loops_ = 1;  // an endless loop of nothing would never end nor show anything
    }
    loopType_ = type;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    return *this;
}

Tween& Tween::SetClock(Clock clock) {
    clock_ = clock;
    return *this;
}

float Tween::TotalDuration() const {
    if (loops_ < 0) {
        return -1.0F;
    }
    return delay_ + duration_ * static_cast<float>(loops_);
}

// A tween made without a node has nothing to lose and counts as alive; otherwise its handle must
// still resolve.
bool Tween::TargetAlive() const { return node_.id() == kNoNode || node_.Get() != nullptr; }

float Tween::Step(float dt) {
    if (finished_) {
        return dt;
    }
    double position = elapsed_ + static_cast<double>(dt);
    double leftover = 0.0;
    if (loops_ >= 0) {
        const double total = static_cast<double>(TotalDuration());
        if (position >= total - kEpsilon) {
            // With a total of 1.0, elapsed 0.9 and dt 0.25, position is 1.15: 0.15 is left over
            // and position is cut to 1.0. A position just short of the end, within kEpsilon, also
            // lands on it, with leftover held at 0.
            leftover = std::max(0.0, position - total);
            position = total;
        }
    }
    if (manager_ != nullptr && loops_ >= 0 && position >= static_cast<double>(TotalDuration()) - kEpsilon) {
        // Completion callbacks see the overshoot, so what they start does not drift.
        RoutineScheduler::CarryScope scope(manager_->scheduler_, clock_, leftover);
        Goto(position);
    } else {
        Goto(position);
    }
    return finished_ ? static_cast<float>(leftover) : 0.0F;
}

void Tween::Goto(double position) {
    elapsed_ = position;
    const double t = position - static_cast<double>(delay_);
    if (t < 0.0) {
        // The position was moved back into the delay after the start, so the start state replaces
        // whatever was shown last.
        if (begun_) {
            ShowLoop(0, 0.0);
        }
        return;
    }
    if (!begun_) {
        begun_ = true;
        Begin();
    }
    const double d = static_cast<double>(duration_);
    // The end needs its own case: with duration 2 and 3 loops, t = 6 would give loop 3 at local
    // time 0 below, showing a start state instead of the end of loop 2.
    if (loops_ >= 0 && t >= d * loops_ - kEpsilon) {
        ShowLoop(loops_ - 1, d);
        if (!finished_) {
            // Set before the callback, so a callback that reaches the end again does not run it
            // twice.
            finished_ = true;
            if (onComplete_) {
                // Copy: the callback may replace itself or kill this tween.
                auto callback = onComplete_;
                callback();
            }
        }
        return;
    }
    finished_ = false;
    const auto loop = d > 0.0 ? static_cast<std::int64_t>(std::floor(t / d)) : 0;
    ShowLoop(loop, t - static_cast<double>(loop) * d);
}

void Tween::ShowLoop(std::int64_t loop, double local) {
    const double d = static_cast<double>(duration_);
    double linear = d > 0.0 ? local / d : 1.0;
    // Mirrored before easing, so a backward loop retraces the forward curve: a quarter of the way
    // into loop 1, linear is 0.75.
    if (loopType_ == LoopType::Yoyo && (loop % 2) == 1) {
        linear = 1.0 - linear;
    }
    const auto lin = static_cast<float>(linear);
    currentLoop_ = loop;
    Apply(easeApplies_ ? Evaluate(ease_, lin) : lin, lin);
}

void Tween::Complete() {
    if (finished_) {
        return;
    }
    // An endless tween has no last loop and a TotalDuration of -1, which Goto would take for a
    // time before the start. The end of loop 0 stands in as its final state.
    if (loops_ < 0) {
        if (!begun_) {
            begun_ = true;
            Begin();
        }
        ShowLoop(0, static_cast<double>(duration_));
        finished_ = true;
        if (onComplete_) {
            auto callback = onComplete_;
            callback();
        }
        return;
    }
    Goto(static_cast<double>(TotalDuration()));
}

// begun_ stays set, so the next run does not call Begin again.
void Tween::Rewind() {
    if (begun_) {
        ShowLoop(0, 0.0);
    }
    elapsed_ = 0.0;
    finished_ = false;
}

}  // namespace engine
