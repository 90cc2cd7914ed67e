#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Clock.h"
#include "engine/Ease.h"
#include "engine/Math.h"
#include "engine/NodeHandle.h"

namespace engine {

class TweenManager;

enum class LoopType { Restart, Yoyo };

// Identifies a tween for later queries; refers to the current world's tween manager.
struct TweenHandle {
    std::uint64_t id = 0;
    // True while the tween is playing (also while waiting for its delay).
    [[nodiscard]] bool IsActive() const;
    // Stops the tween where it is; with `complete` it first jumps to its end (and runs
    // OnComplete). Harmless on a finished tween.
    void Kill(bool complete = false) const;
};

// A small step object that animates something over time. Step consumes the time it
// needs and hands back the rest, so a sequence or loop passes overshoot on exactly.
// Start values are captured when the tween first leaves its delay. A tween whose node
// is destroyed stops silently (no OnComplete). Configure it right after creating it:
//   world.tweens().MoveTo(node, {0, 0, 0}, 1.35F).SetEase(Ease::OutExpo).OnComplete(fn);
// The reference stays valid until the tween ends; keep handle() for later.
class Tween {
public:
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Waits `seconds` before the first loop starts.
    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    // `loops` plays in all (-1: for ever); Yoyo plays every second loop backwards.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Runs once when the tween ends by itself (or is killed with complete = true).
    Tween& OnComplete(std::function<void()> callback);
    // Game clock (scaled, default) or real clock.
    Tween& SetClock(Clock clock);

    [[nodiscard]] TweenHandle handle() const { return {id_}; }
    [[nodiscard]] float duration() const { return duration_; }
    [[nodiscard]] float delay() const { return delay_; }
    [[nodiscard]] Ease ease() const { return ease_; }
    [[nodiscard]] int loops() const { return loops_; }
    [[nodiscard]] Clock clock() const { return clock_; }
    [[nodiscard]] bool finished() const { return finished_; }
    // What KillTweens(target) matches: the node or component animated, or nullptr.
    [[nodiscard]] const void* target() const { return target_; }
    // Total length with delay and loops; infinite loops give a negative value.
    [[nodiscard]] float TotalDuration() const;

    // Advances by `dt`; returns the time not used (0 while still running). Internal to
    // the tween manager and sequences.
    float Step(float dt);
    // Jumps to the end state as if played through; runs OnComplete.
    void Complete();
    // Puts the tween back to its start (used by looping sequences); start values kept.
    virtual void Rewind();
    [[nodiscard]] LoopType loopType() const { return loopType_; }
    // False once the animated node or component is gone.
    [[nodiscard]] virtual bool TargetAlive() const;

protected:
    Tween(float duration, const void* target, NodeHandle node);
    // Called once, when the tween first leaves its delay: capture start values here.
    virtual void Begin() {}
    // Shows the state at eased progress `p` (0 start .. 1 end; may leave [0,1] for Back
    // and Elastic easing). `linear` is the uneased progress.
    virtual void Apply(float p, float linear) = 0;
    [[nodiscard]] NodeHandle nodeHandle() const { return node_; }
    void SetDurationInternal(float duration) { duration_ = duration > 0.0F ? duration : 0.0F; }
    bool easeApplies_ = true;  // sequences ignore their own easing

private:
    friend class TweenManager;
    friend class Sequence;
    // Shows the state `position` seconds after the start (delay included); the first
    // forward arrival at the end marks the tween finished and runs OnComplete.
    void Goto(double position);
    void ShowLoop(std::int64_t loop, double local);

    std::uint64_t id_ = 0;
    TweenManager* manager_ = nullptr;
    float duration_ = 0.0F;
    float delay_ = 0.0F;
    Ease ease_ = kDefaultEase;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Clock clock_ = Clock::Game;
    std::function<void()> onComplete_;
    const void* target_ = nullptr;
    NodeHandle node_;
    double elapsed_ = 0.0;  // time since the start, delay included
    double bornCarry_[2] = {0.0, 0.0};
    std::int64_t bornFrame_ = 0;
    bool begun_ = false;
    bool finished_ = false;
    bool killed_ = false;
    bool adopted_ = false;

protected:
    // The loop being shown by the current Apply call (0-based).
    std::int64_t currentLoop_ = 0;
};

// How a path move spreads its duration over the path's straight segments.
enum class PathTiming {
    ConstantSpeed,  // time proportional to segment length: constant speed along the path
    PerSegment,     // every segment takes the same time
};

}  // namespace engine
