#include "db/WriteQueue.h"

#include <algorithm>
#include <utility>

namespace {

// The batch's tickets grouped by hook, hooks in the order they first appear.
template <class Item, class TicketOf>
std::vector<std::pair<CommitHook*, std::vector<CommitTicket*>>> ByHook(std::vector<Item>& items,
                                                                       TicketOf ticketOf) {
    std::vector<std::pair<CommitHook*, std::vector<CommitTicket*>>> groups;
    for (auto& item : items) {
        CommitTicket* ticket = ticketOf(item);
        if (ticket == nullptr) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == &ticket->Hook(); });
        if (group == groups.end()) {
            groups.push_back({&ticket->Hook(), {}});
            group = groups.end() - 1;
        }
        group->second.push_back(ticket);
    }
    return groups;
}

const char* BeginStatement(Database& database) {
    // IMMEDIATE takes SQLite's write lock at once, so a concurrent admin writer makes
    // us wait on busy_timeout instead of failing the upgrade half-way.
    return database.GetKind() == Database::Kind::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
}

}  // namespace

WriteQueue::WriteQueue(Database& database, std::size_t writers, std::size_t batchMax)
    : database_(database), batchMax_(batchMax == 0 ? 1 : batchMax) {
    if (writers == 0) writers = 1;
    for (std::size_t i = 0; i < writers; ++i) sessions_.push_back(database_.Connect());
    for (auto& session : sessions_) {
        writers_.emplace_back([this, s = session.get()] { WriterLoop(*s); });
    }
}

WriteQueue::~WriteQueue() { Stop(); }

void WriteQueue::Run(Job job, CommitTicket* ticket) {
    std::future<void> done;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw DbError("the server is shutting down", false);
        queue_.push_back(Pending{std::move(job), ticket, {}});
        done = queue_.back().done.get_future();
    }
    wake_.notify_one();
    done.get();
}

void WriteQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && writers_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& writer : writers_) {
        if (writer.joinable()) writer.join();
    }
    writers_.clear();
}

std::size_t WriteQueue::Commits() const {
    std::lock_guard lock(mutex_);
    return commits_;
}

std::size_t WriteQueue::JobsCommitted() const {
    std::lock_guard lock(mutex_);
    return jobsCommitted_;
}

void WriteQueue::WriterLoop(Session& session) {
    for (;;) {
        std::vector<Pending> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and drained
            while (!queue_.empty() && batch.size() < batchMax_) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        RunBatch(session, batch);
    }
}

namespace {

void RollBack(Session& session) {
    try {
        // What is still in flight first (its failure is already being passed on).
        session.Sync();
    } catch (...) {
    }
    try {
        session.Script("ROLLBACK");
    } catch (...) {
    }
}

// Runs `work` inside one transaction opened with `begin`: committed when it returns,
// rolled back (and the error passed on) when it or the commit throws.
template <class Work>
void InTransactionOnce(Session& session, const char* begin, Work&& work, bool& committing) {
    committing = false;
    try {
        // Sent, not run: it goes to the database with the jobs' statements, in one round trip.
        session.Send(begin, {});
        work();
        committing = true;
        session.Script("COMMIT");
    } catch (const DbError& error) {
        // A session that connected again holds no transaction to roll back.
        if (!error.ConnectionLost()) RollBack(session);
        throw;
    } catch (...) {
        RollBack(session);
        throw;
    }
}

// The same, run again once when the connection turned out broken before the commit was
// sent (a database restart leaves every session's socket stale): nothing of the first
// try was committed, so the jobs run again on the new connection. A connection lost
// during the commit is passed on: whether that commit landed is unknown.
template <class Work>
void InTransaction(Session& session, const char* begin, Work&& work) {
    bool committing = false;
    try {
        InTransactionOnce(session, begin, work, committing);
        return;
    } catch (const DbError& error) {
        if (!error.ConnectionLost() || committing) throw;
    }
    InTransactionOnce(session, begin, work, committing);
}

}  // namespace

void WriteQueue::Drop(std::vector<Pending>& batch, CommitHook* hook, const std::exception_ptr& failure) {
    std::vector<Pending> kept;
    kept.reserve(batch.size());
    for (auto& pending : batch) {
        if (pending.ticket != nullptr && &pending.ticket->Hook() == hook) {
            pending.done.set_exception(failure);
        } else {
            kept.push_back(std::move(pending));
        }
    }
    batch = std::move(kept);
}

std::vector<WriteQueue::OpenHook> WriteQueue::OpenHooks(std::vector<Pending>& batch) {
    std::vector<OpenHook> open;
    for (const auto& [hook, tickets] : ByHook(batch, [](Pending& p) { return p.ticket; })) {
        try {
            open.push_back({hook, hook->BeforeCommit(tickets)});
        } catch (...) {
            Drop(batch, hook, std::current_exception());
        }
    }
    return open;
}

bool WriteQueue::AwaitHooks(std::vector<OpenHook>& open, std::vector<Pending>& batch) {
    bool failed = false;
    for (auto& entry : open) {
        if (!entry.wait) continue;
        const auto wait = std::move(entry.wait);
        entry.wait = nullptr;
        try {
            wait();
        } catch (...) {
            Drop(batch, entry.hook, std::current_exception());
            failed = true;
        }
    }
    return failed;
}

void WriteQueue::CloseHooks(std::vector<Pending*>& committed) {
    for (const auto& [hook, tickets] : ByHook(committed, [](Pending* p) { return p->ticket; })) {
        hook->AfterCommit(tickets);
    }
}

namespace {

// Thrown inside a batch's transaction to roll it back when a hook's work failed.
struct HookFailed {};

}  // namespace

void WriteQueue::RunBatch(Session& session, std::vector<Pending>& batch) {
    // A hook's work (a mark in another store) starts before the transaction and is done
    // before its COMMIT, overlapping the statements; a failed hook fails only its jobs.
    auto open = OpenHooks(batch);
    const char* begin = BeginStatement(database_);
    for (;;) {
        if (batch.empty()) return;
        try {
            InTransaction(session, begin, [&] {
                for (auto& pending : batch) pending.job(session);
                session.Sync();  // the statements the jobs sent: one round trip for the batch
                if (AwaitHooks(open, batch)) throw HookFailed{};
            });
            {
                std::lock_guard lock(mutex_);
                ++commits_;
                jobsCommitted_ += batch.size();
            }
            std::vector<Pending*> committed;
            committed.reserve(batch.size());
            for (auto& pending : batch) committed.push_back(&pending);
            CloseHooks(committed);
            for (auto& pending : batch) pending.done.set_value();
            return;
        } catch (const HookFailed&) {
            continue;  // rolled back; the jobs of the failed hook are answered: the rest again
        } catch (...) {
            if (batch.size() == 1) {
                const auto failure = std::current_exception();
                // Lets the hook's work finish (it may answer the job with its own failure).
                (void)AwaitHooks(open, batch);
                if (!batch.empty()) batch[0].done.set_exception(failure);
                return;
            }
        }
        break;
    }
    // Something in the batch failed: give each job its own transaction and its own answer,
    // once every hook's work is done (or its jobs answered).
    (void)AwaitHooks(open, batch);
    for (auto& pending : batch) {
        try {
            InTransaction(session, begin, [&] {
                pending.job(session);
                session.Sync();
            });
            {
                std::lock_guard lock(mutex_);
                ++commits_;
                ++jobsCommitted_;
            }
        } catch (...) {
            pending.done.set_exception(std::current_exception());
            continue;
        }
        std::vector<Pending*> committed = {&pending};
        CloseHooks(committed);
        pending.done.set_value();
    }
}
