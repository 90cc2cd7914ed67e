// Statements sent without waiting (Session::Send) on the real PostgreSQL: alone on a
// session and through the write queue's group commit, where a failing job among
// pipelined ones must fail alone and leave the same rows as running each job alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "db/Database.h"
#include "db/WriteQueue.h"

namespace {

class PgPipelineTest : public testing::Test {
protected:
    void SetUp() override {
        const char* url = std::getenv("QM_TEST_PG_URL");
        if (url == nullptr || *url == '\0') GTEST_SKIP() << "QM_TEST_PG_URL is not set: run through scripts/test-env";
        database_ = Database::Open(url);
        std::random_device random;
        table_ = "qm_pipe_" + std::to_string(random() % 100000000);
        // A score must be positive: an offer of 0 or less breaks the CHECK.
        admin_ = database_->Connect();
        for (const char* suffix : {"", "_alone"}) {
            admin_->Script("CREATE TABLE " + table_ + suffix +
                           " (k INTEGER PRIMARY KEY, best INTEGER CHECK (best > 0))");
            admin_->Script("INSERT INTO " + table_ + suffix + " SELECT g, NULL FROM generate_series(0, 63) g");
        }
    }
    void TearDown() override {
        if (admin_) admin_->Script("DROP TABLE IF EXISTS " + table_ + ", " + table_ + "_alone");
    }

    std::string OfferSql(const std::string& table) const {
        return "UPDATE " + table + " SET best = $2 WHERE k = $1 AND (best IS NULL OR best > $2)";
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> Rows(const std::string& table) {
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        for (const auto& row : admin_->Query("SELECT k, COALESCE(best, -1) FROM " + table + " ORDER BY k", {})) {
            rows.emplace_back(row.Int(0), row.Int(1));
        }
        return rows;
    }

    std::unique_ptr<Database> database_;
    std::unique_ptr<Session> admin_;
    std::string table_;
};

TEST_F(PgPipelineTest, SentStatementsApplyAndTheirFailureSurfacesAtSync) {
    auto session = database_->Connect();
    // Outside a transaction: applied once synced, and a read syncs first.
    session->Send(OfferSql(table_), {std::int64_t{1}, std::int64_t{50}});
    session->Send(OfferSql(table_), {std::int64_t{1}, std::int64_t{70}});  // not better: no change
    EXPECT_EQ(session->Query("SELECT best FROM " + table_ + " WHERE k = 1", {})[0].Int(0), 50);

    // In a transaction: the failing statement is thrown by Sync, the ones after it did
    // not run, and the session rolls back and serves the next statement.
    session->Script("BEGIN");
    session->Send(OfferSql(table_), {std::int64_t{2}, std::int64_t{10}});
    session->Send(OfferSql(table_), {std::int64_t{3}, std::int64_t{-5}});
    session->Send(OfferSql(table_), {std::int64_t{4}, std::int64_t{10}});
    try {
        session->Sync();
        ADD_FAILURE() << "the CHECK violation was not reported";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.IsConstraint()) << error.what();
        EXPECT_FALSE(error.ConnectionLost());
    }
    session->Script("ROLLBACK");
    EXPECT_EQ(session->Query("SELECT COUNT(*) FROM " + table_ + " WHERE best IS NOT NULL", {})[0].Int(0), 1);

    // A statement first prepared in a failed pipeline is prepared again afterwards.
    const std::string fresh = "UPDATE " + table_ + " SET best = $2 WHERE k = $1";
    session->Script("BEGIN");
    session->Send(OfferSql(table_), {std::int64_t{3}, std::int64_t{-5}});
    session->Send(fresh, {std::int64_t{5}, std::int64_t{9}});
    EXPECT_THROW(session->Sync(), DbError);
    session->Script("ROLLBACK");
    session->Send(fresh, {std::int64_t{5}, std::int64_t{9}});
    session->Sync();
    EXPECT_EQ(session->Query("SELECT best FROM " + table_ + " WHERE k = 5", {})[0].Int(0), 9);
}

TEST_F(PgPipelineTest, AFailingOfferInABatchFailsAloneAndRowsEqualOneAtATime) {
    // Offers on 64 keys, several per key, one of them (in the middle) breaking the CHECK.
    struct Offer {
        std::int64_t key, score;
    };
    std::vector<Offer> offers;
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) offers.push_back({static_cast<std::int64_t>(random() % 64), 1 + static_cast<std::int64_t>(random() % 1000)});
    const std::size_t failing = offers.size() / 2;
    offers[failing].score = 0;

    WriteQueue queue(*database_, 1, 512);
    std::vector<std::thread> threads;
    std::vector<int> failed(offers.size(), 0);
    // The first job holds the only writer so the others gather into one batch behind it.
    threads.emplace_back([&] {
        queue.Run([](Session&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string sql = OfferSql(table_);
    for (std::size_t i = 0; i < offers.size(); ++i) {
        threads.emplace_back([&, i] {
            try {
                queue.Run([&, i](Session& s) { s.Send(sql, {offers[i].key, offers[i].score}); });
            } catch (const DbError& error) {
                EXPECT_TRUE(error.IsConstraint()) << error.what();
                failed[i] = 1;
            }
        });
    }
    for (auto& thread : threads) thread.join();

    for (std::size_t i = 0; i < offers.size(); ++i) EXPECT_EQ(failed[i], i == failing ? 1 : 0) << "offer " << i;
    EXPECT_EQ(queue.JobsCommitted(), offers.size());  // the holder and every offer but one
    // The same offers one statement at a time, each in its own transaction.
    auto alone = database_->Connect();
    for (const auto& offer : offers) {
        try {
            alone->Execute(OfferSql(table_ + "_alone"), {offer.key, offer.score});
        } catch (const DbError&) {
        }
    }
    EXPECT_EQ(Rows(table_), Rows(table_ + "_alone"));
}

}  // namespace
