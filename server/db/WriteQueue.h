#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "db/CommitHook.h"
#include "db/Database.h"

// Group commit: writer threads, each with its own session, take every queued write job
// (up to `batchMax`) and run them in one transaction, so one flush to disk covers many
// requests. Run() returns only after the transaction holding the job has committed,
// which is what lets an answer promise durability. A job that throws is isolated: the
// batch is rolled back and its jobs are run again one transaction each, so only the
// faulty job fails. Jobs touch the database only (they may run twice); the statements
// they Send() are synced once for the whole batch, before its COMMIT. A job may carry
// a CommitTicket: its hook's work before and after the commit is done once per batch.
class WriteQueue {
public:
    using Job = std::function<void(Session&)>;

    WriteQueue(Database& database, std::size_t writers, std::size_t batchMax);
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Queues the job and waits until it is committed (and, with a ticket, until its
    // hook's AfterCommit has run). Rethrows the job's exception, the commit's DbError or
    // the ticket's BeforeCommit failure; throws DbError when the queue has stopped.
    void Run(Job job, CommitTicket* ticket = nullptr);

    // Finishes every queued job, then stops the writers. Idempotent.
    void Stop();

    // Number of committed transactions and jobs so far (for /metrics).
    [[nodiscard]] std::size_t Commits() const;
    [[nodiscard]] std::size_t JobsCommitted() const;

private:
    struct Pending {
        Job job;
        CommitTicket* ticket = nullptr;
        std::promise<void> done;
    };

    // A hook whose BeforeCommit work is under way: `wait` until it is done.
    struct OpenHook {
        CommitHook* hook = nullptr;
        std::function<void()> wait;
    };

    void WriterLoop(Session& session);
    // Starts each hook's BeforeCommit; answers (and drops) the jobs whose hook failed.
    static std::vector<OpenHook> OpenHooks(std::vector<Pending>& batch);
    // Waits for every open hook; answers (and drops) the jobs of one that failed and
    // returns true when there was one.
    static bool AwaitHooks(std::vector<OpenHook>& open, std::vector<Pending>& batch);
    static void Drop(std::vector<Pending>& batch, CommitHook* hook, const std::exception_ptr& failure);
    static void CloseHooks(std::vector<Pending*>& committed);
    void RunBatch(Session& session, std::vector<Pending>& batch);

    Database& database_;
    std::size_t batchMax_;
    std::deque<Pending> queue_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::size_t commits_ = 0;
    std::size_t jobsCommitted_ = 0;
    std::vector<std::unique_ptr<Session>> sessions_;
    std::vector<std::thread> writers_;
};
