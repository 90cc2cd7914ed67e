#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/Routine.h"

namespace engine {

class Component;
class FrameLoop;

// Runs the routines and delayed calls of a world's components (world.scheduler()).
// Component::StartRoutine and CallLater are the usual entry points. Timed waits and
// calls begin counting in the frame after they were made; a timed wait or call that
// starts while another one on the same clock is finishing inherits its overshoot, so
// chains of waits do not drift. Things started during a phase run from the next phase.
class RoutineScheduler {
public:
    explicit RoutineScheduler(FrameLoop& loop) : loop_(loop) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs `routine` at once up to its first wait and keeps it for the frame loop.
    void Start(Component& owner, std::string name, Routine routine);
    // Stops `owner`'s routines named `name` (all of them when `name` is null).
    void Stop(const Component& owner, const std::string_view* name);
    [[nodiscard]] bool IsRunning(const Component& owner, std::string_view name) const;
    [[nodiscard]] std::size_t routineCount() const;

    std::uint64_t CallLater(Component& owner, double seconds, Clock clock, std::function<void()> call);
    void Cancel(std::uint64_t id);
    void CancelAll(const Component& owner);
    [[nodiscard]] bool IsPending(std::uint64_t id) const;
    [[nodiscard]] std::size_t pendingCallCount() const;

    // Frame phases (called by the world).
    void RunRoutines();
    void RunEndOfFrame();
    void RunDelayedCalls();
    // Drops everything (World::Reset).
    void Clear();

    // Overshoot of the timed wait, call or tween finishing right now on `clock`; timed
    // things started now begin that far along. 0 outside such a moment.
    [[nodiscard]] double carry(Clock clock) const { return carry_[clock == Clock::Game ? 0 : 1]; }
    // Sets the overshoot for the life of the scope (tweens' completion callbacks).
    class CarryScope {
    public:
        CarryScope(RoutineScheduler& scheduler, Clock clock, double overshoot);
        ~CarryScope();
        CarryScope(const CarryScope&) = delete;
        CarryScope& operator=(const CarryScope&) = delete;

    private:
        RoutineScheduler& scheduler_;
        double saved_[2];
    };

private:
    struct Entry {
        Component* owner = nullptr;
        std::string name;
        Routine routine;
        bool stopped = false;
        bool running = false;
    };
    struct Call {
        std::uint64_t id = 0;
        Component* owner = nullptr;
        Clock clock = Clock::Game;
        double left = 0.0;
        std::int64_t armedFrame = 0;
        std::function<void()> call;
        bool cancelled = false;
    };

    void Resume(std::size_t index, double overshoot, Clock overshootClock);
    void Arm(detail::RoutineWait& wait) const;
    void FinishEntry(std::size_t index);
    void CompactRoutines();
    void CompactCalls();
    void Phase(bool endOfFrame);

    FrameLoop& loop_;
    std::vector<Entry> entries_;
    std::vector<Call> calls_;
    std::vector<std::size_t> due_;
    std::uint64_t nextCallId_ = 1;
    int walkingRoutines_ = 0;
    int walkingCalls_ = 0;
    bool routineHoles_ = false;
    bool callHoles_ = false;
    bool inEndOfFrame_ = false;
    // Overshoot handed to waits/calls started while a timed one finishes.
    double carry_[2] = {0.0, 0.0};
};

}  // namespace engine
