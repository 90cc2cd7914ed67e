/*
 * Connects routines to whatever resumes them. A plain wait is only written into the routine's
 * promise, for the scheduler to check; awaiting another Routine links parent and child and
 * switches to the child directly. When the child ends, the link is undone and the parent runs on
 * at once, without waiting for another frame.
 */
#include "engine/Routine.h"

#include <exception>

#include "engine/Log.h"

namespace engine {

namespace detail {

Routine RoutinePromise::get_return_object() noexcept { return Routine(RoutineHandle::from_promise(*this)); }

std::coroutine_handle<> RoutinePromise::FinalAwaiter::await_suspend(RoutineHandle self) noexcept {
    RoutineHandle caller = self.promise().parent;
    if (caller) {
        // The link and the wait are cleared before the caller runs, since it may then destroy the
        // finished child's frame or begin a new wait of its own.
        caller.promise().child = {};
        caller.promise().wait = RoutineWait{};
        return caller;
    }
    return std::noop_coroutine();
}

void RoutinePromise::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        LogError("routine threw an exception: {}", e.what());
    } catch (...) {
        LogError("routine threw an unknown exception");
    }
    std::terminate();
}

namespace {
void SetWait(RoutineHandle h, WaitKind kind, double seconds) {
    RoutineWait& w = h.promise().wait;
    w.kind = kind;
    w.seconds = seconds;
    w.until = nullptr;
    w.armedFrame = -1;
    w.armedAtEndOfFrame = false;
}
}  // namespace

}  // namespace detail

std::coroutine_handle<> Routine::await_suspend(detail::RoutineHandle caller) noexcept {
    handle_.promise().parent = caller;
    caller.promise().child = handle_;
    detail::SetWait(caller, detail::WaitKind::Child, 0.0);
    return handle_;
}

void WaitFrame::await_suspend(detail::RoutineHandle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::Frame, 0);
}

void WaitSeconds::await_suspend(detail::RoutineHandle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::Seconds, seconds);
}

void WaitRealSeconds::await_suspend(detail::RoutineHandle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::RealSeconds, seconds);
}

void WaitEndOfFrame::await_suspend(detail::RoutineHandle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::EndOfFrame, 0);
}

void WaitUntil::await_suspend(detail::RoutineHandle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::Until, 0);
    // Has to follow SetWait, which clears the predicate.
    h.promise().wait.until = predicate;
}

}  // namespace engine
