#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "db/Database.h"
#include "db/WriteQueue.h"

namespace {

class WriteQueueTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / ("qm-writequeue-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        database_ = Database::Open("sqlite:" + (folder_ / "q.db").string());
        database_->Connect()->Script("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)");
    }
    void TearDown() override {
        database_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::int64_t Count() { return database_->Connect()->Query("SELECT COUNT(*) FROM t", {})[0].Int(0); }

    std::filesystem::path folder_;
    std::unique_ptr<Database> database_;
};

TEST_F(WriteQueueTest, AFailingJobFailsAloneAndTheRestCommit) {
    WriteQueue queue(*database_, 1, 64);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 40; ++i) {
        threads.emplace_back([&, i] {
            try {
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
    EXPECT_THROW(queue->Run([](Session&) {}), DbError);
}

}  // namespace
