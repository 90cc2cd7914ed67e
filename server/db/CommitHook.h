#pragma once

#include <functional>
#include <span>

class CommitTicket;

// Work outside the database that belongs to the commit of a write batch, done once for
// all the jobs of a batch that carry a ticket of the same hook (one round trip for many
// writes): `BeforeCommit` starts that work before the batch's transaction begins and
// returns what waits for it to be done (empty: nothing to wait for), which the queue
// calls before COMMIT, so the work overlaps the batch's statements. A job whose hook
// failed in either is not committed (its Run() rethrows the failure); `AfterCommit` runs once
// the batch has committed, before any of its Run() calls return, and records its
// outcome in the tickets (it must not throw). Both run on a writer thread.
class CommitHook {
public:
    virtual ~CommitHook() = default;
    [[nodiscard]] virtual std::function<void()> BeforeCommit(std::span<CommitTicket* const> tickets) = 0;
    virtual void AfterCommit(std::span<CommitTicket* const> tickets) noexcept = 0;
};

// A job's part in its hook's work; the hook's owner derives from it to carry what the
// hook needs and what it answers. Owned by the caller of WriteQueue::Run, which outlives
// the hook's use of it.
class CommitTicket {
public:
    explicit CommitTicket(CommitHook& hook) : hook_(hook) {}
    virtual ~CommitTicket() = default;
    CommitTicket(const CommitTicket&) = delete;
    CommitTicket& operator=(const CommitTicket&) = delete;

    [[nodiscard]] CommitHook& Hook() const { return hook_; }

private:
    CommitHook& hook_;
};
