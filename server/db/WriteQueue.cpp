#include "db/WriteQueue.h"

namespace {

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

void WriteQueue::Run(Job job) {
    std::future<void> done;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw DbError("the server is shutting down", false);
        queue_.push_back(Pending{std::move(job), {}});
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

// Runs `work` inside one transaction opened with `begin`: committed when it returns,
// rolled back (and the error passed on) when it or the commit throws.
template <class Work>
void InTransactionOnce(Session& session, const char* begin, Work&& work, bool& committing) {
    committing = false;
    session.Script(begin);
    try {
        work();
        committing = true;
        session.Script("COMMIT");
    } catch (...) {
        try {
            session.Script("ROLLBACK");
        } catch (...) {
        }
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

void WriteQueue::RunBatch(Session& session, std::vector<Pending>& batch) {
    const char* begin = BeginStatement(database_);
    try {
        InTransaction(session, begin, [&] {
            for (auto& pending : batch) pending.job(session);
        });
        {
            std::lock_guard lock(mutex_);
            ++commits_;
            jobsCommitted_ += batch.size();
        }
        for (auto& pending : batch) pending.done.set_value();
        return;
    } catch (...) {
        if (batch.size() == 1) {
            batch[0].done.set_exception(std::current_exception());
            return;
        }
    }
    // Something in the batch failed: give each job its own transaction and its own answer.
    for (auto& pending : batch) {
        try {
            InTransaction(session, begin, [&] { pending.job(session); });
            {
                std::lock_guard lock(mutex_);
                ++commits_;
                ++jobsCommitted_;
            }
            pending.done.set_value();
        } catch (...) {
            pending.done.set_exception(std::current_exception());
        }
    }
}
