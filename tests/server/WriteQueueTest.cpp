/*
 * Drives a write queue from many threads at once and checks which rows end up committed in a
 * temporary SQLite file. Each thread hands over a job that inserts one row and blocks in Run until
 * the job's outcome is known; after the joins, a separate session counts the rows. A recording
 * hook, reached through tickets passed along with the jobs, watches the moments before and after a
 * batch commits and can refuse on request. Together the tests pin down that a failing job or hook
 * costs only its own jobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <random>
#include <thread>

#include "db/Database.h"
#include "db/WriteQueue.h"

namespace {

// The queues are locals of the test bodies, so they are gone before TearDown closes the database.
class WriteQueueTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random suffix keeps test processes that run side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("qm-writequeue-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        // A file and not an in-memory database, because Count() and the hook open sessions of
        // their own and have to see the same data.
        database_ = Database::Open("sqlite:" + (folder_ / "q.db").string());
        database_->Connect()->Script("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)");
    }
    void TearDown() override {
        // The database is closed first, so that no open handle is left on the files being removed.
        database_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Opens a new session each time, so it counts committed rows only.
    std::int64_t Count() { return database_->Connect()->Query("SELECT COUNT(*) FROM t", {})[0].Int(0); }

    std::filesystem::path folder_;
    std::unique_ptr<Database> database_;
};

TEST_F(WriteQueueTest, AFailingJobFailsAloneAndTheRestCommit) {
    WriteQueue queue(*database_, 1, 64);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 40; ++i) {
        // `i` is captured by value because the loop moves on while the thread runs; the rest is by
        // reference, which holds because all threads are joined before these locals go away.
        threads.emplace_back([&, i] {
            try {
                // Jobs 3 and 7 both insert key 3, and whichever comes second fails. Either way
                // there is one failure, and the keys 0 to 39 without 7 leave 39 rows.
                queue.Run([i](Session& s) {
                    // Job 7 breaks a constraint; it shares batches with the others.
                    s.Execute("INSERT INTO t (k, v) VALUES ($1, $2)",
                              {std::int64_t{i == 7 ? 3 : i}, std::string(i == 7 ? "dup" : "ok")});
                });
            } catch (const DbError& error) {
                EXPECT_TRUE(error.IsConstraint()) << error.what();
                ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(Count(), 39);
    EXPECT_GE(queue.JobsCommitted(), 39u);
}

TEST_F(WriteQueueTest, StopCommitsWhatIsQueuedThenRefuses) {
    auto queue = std::make_unique<WriteQueue>(*database_, 1, 8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&, i] {
            queue->Run(
                [i](Session& s) { s.Execute("INSERT INTO t (k, v) VALUES ($1, 'x')", {std::int64_t{i}}); });
        });
    }
    for (auto& thread : threads) thread.join();
    queue->Stop();
    EXPECT_EQ(Count(), 20);
    // Even a job that does nothing is refused after Stop, with the error type callers already
    // handle for failed writes.
    EXPECT_THROW(queue->Run([](Session&) {}), DbError);
}

// A hook that records what it is given; its work before the commit checks, from another
// session, that none of the batch's rows is committed yet.
class RecordingHook final : public CommitHook {
public:
    // Lives on the submitting thread's stack. AfterCommit sets `after`, and the submitter reads it
    // once Run has returned, so the plain bool relies on Run not returning earlier.
    struct Ticket final : CommitTicket {
        Ticket(RecordingHook& hook, std::int64_t k) : CommitTicket(hook), key(k) {}
        std::int64_t key;
        bool after = false;
    };
    // AtStart throws from BeforeCommit itself, InWait from the function it returns; the queue has
    // to treat both as a refusal.
    enum class Fail { Never, AtStart, InWait };

    RecordingHook(Database& database, Fail fail) : database_(database), fail_(fail) {}

    std::function<void()> BeforeCommit(std::span<CommitTicket* const> tickets) override {
        // Counted before the possible throw, so refused batches are included in `opened`.
        ++opened;
        if (fail_ == Fail::AtStart) throw std::runtime_error("hook refused");
        // The keys are copied out because the returned function runs later and should not depend
        // on the span still being valid.
        std::vector<std::int64_t> keys;
        for (auto* ticket : tickets) keys.push_back(static_cast<Ticket*>(ticket)->key);
        return [this, keys] {
            if (fail_ == Fail::InWait) throw std::runtime_error("hook refused");
            // A session outside the batch's transaction sees committed rows only, so any row found
            // here means the commit did not wait for the hook.
            auto session = database_.Connect();
            for (const auto key : keys) {
                if (!session->Query("SELECT k FROM t WHERE k = $1", {key}).empty()) ++committedTooEarly;
            }
        };
    }
    void AfterCommit(std::span<CommitTicket* const> tickets) noexcept override {
        ++closed;
        for (auto* ticket : tickets) {
            static_cast<Ticket*>(ticket)->after = true;
            ++afterTickets;
        }
    }

    // Atomic so that the test can read them whichever thread the hook was called on.
    std::atomic<int> opened{0}, closed{0}, afterTickets{0}, committedTooEarly{0};

private:
    Database& database_;
    Fail fail_;
};

TEST_F(WriteQueueTest, HooksWorkOncePerBatchBeforeTheCommitAndAfterIt) {
    WriteQueue queue(*database_, 1, 64);
    RecordingHook hook(*database_, RecordingHook::Fail::Never);
    std::vector<std::thread> threads;
    std::atomic<int> unanswered{0};
    for (int i = 0; i < 60; ++i) {
        threads.emplace_back([&, i] {
            // The ticket is gone when this lambda ends, so the queue must be done with it by the
            // time Run returns.
            RecordingHook::Ticket ticket(hook, i);
            // Every third job carries no ticket: it never reaches the hook.
            queue.Run([i](Session& s) { s.Execute("INSERT INTO t (k, v) VALUES ($1, 'x')", {std::int64_t{i}}); },
                      i % 3 == 0 ? nullptr : &ticket);
            if (i % 3 != 0 && !ticket.after) ++unanswered;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(Count(), 60);
    EXPECT_EQ(unanswered, 0);
    // Of the numbers 0 to 59, 20 are divisible by 3 and carry no ticket, which leaves 40.
    EXPECT_EQ(hook.afterTickets, 40);
    EXPECT_EQ(hook.opened, hook.closed);
    EXPECT_EQ(hook.committedTooEarly, 0);
    // One call per batch at most, however many of its jobs carry tickets.
    EXPECT_LE(static_cast<std::size_t>(hook.opened), queue.Commits());
}

TEST_F(WriteQueueTest, AJobWhoseHookFailsIsNotCommittedAndTheOthersAre) {
    for (const auto fail : {RecordingHook::Fail::AtStart, RecordingHook::Fail::InWait}) {
        // Both rounds use the same keys 0 to 29, so the rows of the first must go before the
        // second.
        database_->Connect()->Script("DELETE FROM t");
        WriteQueue queue(*database_, 1, 64);
        RecordingHook good(*database_, RecordingHook::Fail::Never);
        RecordingHook bad(*database_, fail);
        std::vector<std::thread> threads;
        std::atomic<int> refused{0};
        for (int i = 0; i < 30; ++i) {
            threads.emplace_back([&, i] {
                // Even jobs go to the good hook and odd ones to the bad, 15 each, so batches can
                // hold tickets of both.
                RecordingHook::Ticket ticket(i % 2 == 0 ? good : bad, i);
                try {
                    queue.Run(
                        [i](Session& s) { s.Execute("INSERT INTO t (k, v) VALUES ($1, 'x')", {std::int64_t{i}}); },
                        &ticket);
                } catch (const std::runtime_error& error) {
                    // The hook's own exception must reach the caller of Run with its text intact.
                    EXPECT_STREQ(error.what(), "hook refused");
                    EXPECT_EQ(i % 2, 1);
                    ++refused;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        // Printed with a failure to tell the rounds apart: 1 is AtStart, 2 is InWait.
        const int how = static_cast<int>(fail);
        EXPECT_EQ(refused, 15) << how;
        EXPECT_EQ(Count(), 15) << how;
        EXPECT_EQ(database_->Connect()->Query("SELECT COUNT(*) FROM t WHERE k % 2 = 1", {})[0].Int(0), 0) << how;
        EXPECT_EQ(good.afterTickets, 15) << how;
        // A refused batch gets no AfterCommit call, so work begun in BeforeCommit cannot count on
        // one.
        EXPECT_EQ(bad.afterTickets, 0) << how;
    }
}

}  // namespace
