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

#include "db/Database.h"

// Group commit: writer threads, each with its own session, take every queued write job
// (up to `batchMax`) and run them in one transaction, so one flush to disk covers many
// requests. Run() returns only after the transaction holding the job has committed,
// which is what lets an answer promise durability. A job that throws is isolated: the
// batch is rolled back and its jobs are run again one transaction each, so only the
// faulty job fails. Jobs touch the database only (they may run twice).
class WriteQueue {
public:
    using Job = std::function<void(Session&)>;

    WriteQueue(Database& database, std::size_t writers, std::size_t batchMax);
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Queues the job and waits until it is committed. Rethrows the job's exception or
    // the commit's DbError; throws DbError when the queue has stopped.
    void Run(Job job);

    // Finishes every queued job, then stops the writers. Idempotent.
    void Stop();

    // Number of committed transactions and jobs so far (for /metrics).
    [[nodiscard]] std::size_t Commits() const;
    [[nodiscard]] std::size_t JobsCommitted() const;

private:
    struct Pending {
        Job job;
        std::promise<void> done;
    };

    void WriterLoop(Session& session);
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
