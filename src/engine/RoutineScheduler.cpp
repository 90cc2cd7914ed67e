/*
 * Steps coroutines and timed callbacks frame by frame. Phase decides whether the wait of a
 * routine's innermost child is over, Resume runs that child to its next suspension, and Arm stamps
 * the new wait with the frame number. User code may start, stop or cancel things while a list is
 * being walked, so ended items stay in place as holes and are erased outside the walk. The carry_
 * pair, game clock first, tells how far past its end the finishing wait ran; it is set around user
 * code and put back afterwards.
 */
#include "engine/RoutineScheduler.h"

#include <algorithm>

#include "engine/FrameLoop.h"

namespace engine {

namespace {
// Timed waits end when less than this is left: sums of float frame times land a hair
// short of round numbers.
constexpr double kEpsilon = 1e-6;

// Follows the child links down to the routine that is actually suspended; those above it are
// waiting for it. A null handle comes back as null, which Resume checks for and Phase rules out by
// testing Valid first.
detail::RoutineHandle Leaf(detail::RoutineHandle h) {
    while (h && h.promise().child) {
        h = h.promise().child;
    }
    return h;
}

std::size_t ClockIndex(Clock clock) { return clock == Clock::Game ? 0 : 1; }
}  // namespace

RoutineScheduler::~RoutineScheduler() { Clear(); }

void RoutineScheduler::Start(Component& owner, std::string name, Routine routine) {
    if (!routine.Valid() || routine.Done()) {
        return;
    }
    // The entry has to be listed before the first step, so that Stop and IsRunning can find the
    // routine from inside its own body.
    entries_.push_back(Entry{&owner, std::move(name), std::move(routine), false, false});
    const std::size_t index = entries_.size() - 1;
    // Runs inside whatever is running now, so it keeps the current overshoot.
    Resume(index, -1.0, Clock::Game);
}

// An overshoot of zero or more replaces both carry slots during the step; a negative one leaves
// them as they are. After a game-clock wait that ended 0.2 s late, carry_ is {0.2, 0}: a following
// 1.0 s game wait is armed with 0.8 s left, while a real-time wait gets its full length.
void RoutineScheduler::Resume(std::size_t index, double overshoot, Clock overshootClock) {
    detail::RoutineHandle leaf = Leaf(entries_[index].routine.handle());
    if (!leaf) {
        return;
    }
    const double savedCarry[2] = {carry_[0], carry_[1]};
    if (overshoot >= 0.0) {
        carry_[0] = 0.0;
        carry_[1] = 0.0;
        carry_[ClockIndex(overshootClock)] = overshoot;
    }
    detail::RoutineWait& wait = leaf.promise().wait;
    // The finished wait is wiped before the body runs, so nothing of it can be read as the next
    // one. An armedFrame of -1 is what lets Arm stamp the slot again.
    wait.kind = detail::WaitKind::None;
    wait.until = nullptr;
    wait.armedFrame = -1;
    entries_[index].running = true;
    ++walkingRoutines_;
    leaf.resume();
    --walkingRoutines_;
    // entries_ may have grown during the resume: index, never a held reference.
    Entry& entry = entries_[index];
    entry.running = false;
    // A routine stopped during its own step could not be destroyed while its body was executing,
    // so that happens here, once control is back.
    if (entry.stopped || entry.routine.Done()) {
        FinishEntry(index);
    } else {
        // This has to come before carry_ is restored, since Arm takes the overshoot off the new
        // wait. The leaf is looked up again because the step may have entered or left a child.
        Arm(Leaf(entry.routine.handle()).promise().wait);
    }
    carry_[0] = savedCarry[0];
    carry_[1] = savedCarry[1];
}

void RoutineScheduler::Arm(detail::RoutineWait& wait) const {
    // A wait that already has its stamp is left alone, so the overshoot is not subtracted twice.
    if (wait.armedFrame >= 0) {
        return;
    }
    wait.armedFrame = loop_.frameCount();
    wait.armedAtEndOfFrame = inEndOfFrame_;
    if (wait.kind == detail::WaitKind::Seconds) {
        wait.seconds -= carry_[0];
    } else if (wait.kind == detail::WaitKind::RealSeconds) {
        wait.seconds -= carry_[1];
    }
}

void RoutineScheduler::FinishEntry(std::size_t index) {
    entries_[index].stopped = true;
    routineHoles_ = true;
    // Destroying the frame runs destructors of its locals, which may start routines:
    // move it out of the list first.
    Routine dead = std::move(entries_[index].routine);
}

void RoutineScheduler::Stop(const Component& owner, const std::string_view* name) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.owner != &owner || e.stopped || (name != nullptr && e.name != *name)) {
            continue;
        }
        e.stopped = true;
        routineHoles_ = true;
        // A running routine is left for Resume to finish. FinishEntry can make entries_ grow, so e
        // must not be used after it.
        if (!e.running) {
            FinishEntry(i);
        }
    }
    // Erasing shifts indices, so it is put off while a Phase or Resume further up the stack still
    // holds one.
    if (walkingRoutines_ == 0) {
        CompactRoutines();
    }
}

bool RoutineScheduler::IsRunning(const Component& owner, std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.owner == &owner && !e.stopped && e.name == name; });
}

std::size_t RoutineScheduler::routineCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.stopped; }));
}

void RoutineScheduler::CompactRoutines() {
    if (!routineHoles_) {
        return;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.stopped && !e.running && !e.routine.Valid(); });
    routineHoles_ = std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.stopped; });
}

void RoutineScheduler::RunRoutines() { Phase(false); }

void RoutineScheduler::RunEndOfFrame() {
    inEndOfFrame_ = true;
    Phase(true);
    inEndOfFrame_ = false;
}

void RoutineScheduler::Phase(bool endOfFrame) {
    const std::int64_t frame = loop_.frameCount();
    const double dt[2] = {static_cast<double>(loop_.deltaTime()),
                          static_cast<double>(loop_.unscaledDeltaTime())};
    ++walkingRoutines_;
    // The count is fixed up front, so routines appended during the walk are not visited by it.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (entries_[i].stopped || entries_[i].running || !entries_[i].routine.Valid()) {
            continue;
        }
        // The wait lives in the coroutine frame, not in entries_, so this reference survives a
        // reallocation when the predicate below starts a routine.
        detail::RoutineWait& w = Leaf(entries_[i].routine.handle()).promise().wait;
        bool ready = false;
        double overshoot = -1.0;
        Clock clock = Clock::Game;
        const bool armedEarlier = w.armedFrame < frame;
        if (endOfFrame) {
            // A wait made earlier in this frame is served now, but one made by this very phase has
            // to sit out until the next frame. A routine looping on it therefore turns once per
            // frame.
            ready = w.kind == detail::WaitKind::EndOfFrame && (armedEarlier || !w.armedAtEndOfFrame);
        } else {
            switch (w.kind) {
                case detail::WaitKind::None:
                case detail::WaitKind::Frame:
                    ready = armedEarlier;
                    break;
                case detail::WaitKind::Seconds:
                case detail::WaitKind::RealSeconds:
                    if (armedEarlier) {
                        clock = w.kind == detail::WaitKind::Seconds ? Clock::Game : Clock::Real;
                        // At 0.3 s per frame a 1.0 s wait goes 0.7, 0.4, 0.1, -0.2, so it ends on
                        // the fourth frame with an overshoot of 0.2.
                        w.seconds -= dt[ClockIndex(clock)];
                        if (w.seconds <= kEpsilon) {
                            ready = true;
                            overshoot = std::max(0.0, -w.seconds);
                        }
                    }
                    break;
                case detail::WaitKind::Until:
                    ready = armedEarlier && (!w.until || w.until());
                    break;
                case detail::WaitKind::EndOfFrame:
                case detail::WaitKind::Child:
                    break;
            }
        }
        // The predicate may have stopped this routine.
        if (ready && !entries_[i].stopped) {
            // Untimed waits pass 0 rather than -1, so the routine starts with an empty carry
            // instead of inheriting one.
            Resume(i, overshoot < 0.0 ? 0.0 : overshoot, clock);
        }
    }
    --walkingRoutines_;
    if (walkingRoutines_ == 0) {
        CompactRoutines();
    }
}

std::uint64_t RoutineScheduler::CallLater(Component& owner, double seconds, Clock clock,
                                          std::function<void()> call) {
    const std::uint64_t id = nextCallId_++;
    calls_.push_back(Call{id, &owner, clock, seconds - carry_[ClockIndex(clock)], loop_.frameCount(),
                          std::move(call), false});
    return id;
}

// The callback is dropped at once, which releases what it captured, but the slot stays until a
// later CompactCalls. An unknown or already finished id changes nothing.
void RoutineScheduler::Cancel(std::uint64_t id) {
    for (Call& c : calls_) {
        if (c.id == id && !c.cancelled) {
            c.cancelled = true;
            c.call = nullptr;
            callHoles_ = true;
        }
    }
}

void RoutineScheduler::CancelAll(const Component& owner) {
    for (Call& c : calls_) {
        if (c.owner == &owner && !c.cancelled) {
            c.cancelled = true;
            c.call = nullptr;
            callHoles_ = true;
        }
    }
    // While calls are running, due_ holds indices into calls_, so nothing may be erased then.
    if (walkingCalls_ == 0) {
        CompactCalls();
    }
}

bool RoutineScheduler::IsPending(std::uint64_t id) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [id](const Call& c) { return c.id == id && !c.cancelled; });
}

std::size_t RoutineScheduler::pendingCallCount() const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return !c.cancelled; }));
}

void RoutineScheduler::CompactCalls() {
    if (callHoles_) {
        std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
        callHoles_ = false;
    }
}

void RoutineScheduler::RunDelayedCalls() {
    const std::int64_t frame = loop_.frameCount();
    const double dt[2] = {static_cast<double>(loop_.deltaTime()),
                          static_cast<double>(loop_.unscaledDeltaTime())};
    ++walkingCalls_;
    due_.clear();
    const std::size_t count = calls_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Call& c = calls_[i];
        if (c.cancelled || c.armedFrame >= frame) {
            continue;
        }
        c.left -= dt[ClockIndex(c.clock)];
        if (c.left <= kEpsilon) {
            due_.push_back(i);
        }
    }
    // The call that was due earliest runs first; ties in the order they were made.
    std::sort(due_.begin(), due_.end(), [this](std::size_t a, std::size_t b) {
        // After a 0.5 s frame, calls that had 0.4 and 0.1 left stand at -0.1 and -0.4, so the
        // second one goes first.
        if (calls_[a].left != calls_[b].left) {
            return calls_[a].left < calls_[b].left;
        }
        return calls_[a].id < calls_[b].id;
    });
    for (std::size_t index : due_) {
        Call& c = calls_[index];
        if (c.cancelled) {
            continue;
        }
        // Marking the call before running it makes IsPending false inside its own callback. The
        // function is moved out and the other fields are read first, because the callback may add
        // calls and reallocate calls_, leaving c dangling.
        c.cancelled = true;
        callHoles_ = true;
        std::function<void()> call = std::move(c.call);
        const std::size_t clockIndex = ClockIndex(c.clock);
        const double savedCarry[2] = {carry_[0], carry_[1]};
        carry_[0] = 0.0;
        carry_[1] = 0.0;
        carry_[clockIndex] = std::max(0.0, -c.left);
        call();
        carry_[0] = savedCarry[0];
        carry_[1] = savedCarry[1];
    }
    --walkingCalls_;
    CompactCalls();
}

RoutineScheduler::CarryScope::CarryScope(RoutineScheduler& scheduler, Clock clock, double overshoot)
    : scheduler_(scheduler), saved_{scheduler.carry_[0], scheduler.carry_[1]} {
    // Both slots are replaced, so lateness on one clock gives nothing to things started on the
    // other.
    scheduler_.carry_[0] = 0.0;
    scheduler_.carry_[1] = 0.0;
    scheduler_.carry_[ClockIndex(clock)] = std::max(0.0, overshoot);
}

RoutineScheduler::CarryScope::~CarryScope() {
    scheduler_.carry_[0] = saved_[0];
    scheduler_.carry_[1] = saved_[1];
}

// The id counter is not reset, so an id handed out before the clear does not match a call made
// after it.
void RoutineScheduler::Clear() {
    // Frames are destroyed outside the list: their destructors may touch the scheduler.
    std::vector<Entry> entries;
    entries.swap(entries_);
    entries.clear();
    calls_.clear();
    due_.clear();
    routineHoles_ = false;
    callHoles_ = false;
    carry_[0] = 0.0;
    carry_[1] = 0.0;
}

}  // namespace engine
