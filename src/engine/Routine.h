#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class Routine;

namespace detail {

enum class WaitKind : std::uint8_t { None, Frame, Seconds, RealSeconds, EndOfFrame, Until, Child };

struct RoutinePromise;
using RoutineHandle = std::coroutine_handle<RoutinePromise>;

// What a suspended routine waits for; filled by the awaitables, armed and checked by the
// world's routine scheduler.
struct RoutineWait {
    WaitKind kind = WaitKind::None;
    double seconds = 0.0;          // time left for Seconds / RealSeconds
    std::function<bool()> until;   // for Until
    std::int64_t armedFrame = -1;  // frame in which the wait began; -1 not armed yet
    bool armedAtEndOfFrame = false;
};

struct RoutinePromise {
    RoutineWait wait;
    RoutineHandle child;   // the nested routine this one awaits
    RoutineHandle parent;  // the routine awaiting this one

    Routine get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(RoutineHandle self) noexcept;
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    // A routine must not throw: the error is logged and the process stops.
    void unhandled_exception() noexcept;
};

}  // namespace detail

// A C++20 coroutine run by the frame loop: `Routine Blink() { co_await WaitSeconds{1}; }`.
// Start it with Component::StartRoutine; it then belongs to that component and dies with
// it. Awaitable inside a routine: WaitFrame, WaitSeconds, WaitRealSeconds, WaitEndOfFrame,
// WaitUntil and another Routine (runs at once, the caller resumes when it ends).
// Move-only; destroying an unstarted or suspended Routine destroys its frame.
// Hazard: a lambda coroutine's captures live in the lambda object, not in the frame;
// write routines as member or free functions taking their parameters by value.
class Routine {
public:
    using promise_type = detail::RoutinePromise;

    Routine() = default;
    explicit Routine(detail::RoutineHandle handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    [[nodiscard]] bool Valid() const { return static_cast<bool>(handle_); }
    [[nodiscard]] bool Done() const { return !handle_ || handle_.done(); }
    [[nodiscard]] detail::RoutineHandle handle() const { return handle_; }

    // Awaiting a nested routine: it starts at once; the caller resumes when it has ended.
    bool await_ready() const noexcept { return Done(); }
    std::coroutine_handle<> await_suspend(detail::RoutineHandle caller) noexcept;
    void await_resume() const noexcept {}

private:
    void Reset() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    detail::RoutineHandle handle_;
};

// Resumes in the next frame's routine phase.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes once `seconds` of game time (scaled by World::timeScale) have passed, counted
// from the next frame; overshoot of a previous timed wait is carried forward.
struct WaitSeconds {
    double seconds = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle h) const noexcept;
    void await_resume() const noexcept {}
};

// As WaitSeconds, on the real clock (ignores the time scale).
struct WaitRealSeconds {
    double seconds = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after tweens and physics and before
// deferred destruction (the next frame's end when awaited at the end of a frame).
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the first routine phase, from the next frame on, in which `predicate`
// returns true.
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace engine
