/*
 * Checks the rank index that threads share and the book that hands one out per tournament.
 * Single-threaded tests pin down exact ranks after offers, page reads and a whole-index swap. The
 * parallel test lets writers and readers collide and counts wrong observations in an atomic, which
 * is read once the threads are joined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "rank/ConcurrentRankIndex.h"
#include "rank/RankBook.h"

namespace {

TEST(ConcurrentRankIndex, OfferBestAndRankAnswersTheBestAndItsRank) {
    ConcurrentRankIndex index;
    index.Upsert(1, 1000, 1);
    index.Upsert(2, 2000, 1);

    auto first = index.OfferBestAndRank(3, 3000, 5);
    EXPECT_TRUE(first.improved);
    EXPECT_EQ(first.best, (RankEntry{3, 3000, 5}));
    EXPECT_EQ(first.rank, 3);

    // Lower scores rank first, so 3500 is refused and the answer reports the 3000 still held, with
    // its rank.
    auto worse = index.OfferBestAndRank(3, 3500, 6);
    EXPECT_FALSE(worse.improved);
    EXPECT_EQ(worse.best, (RankEntry{3, 3000, 5}));
    EXPECT_EQ(worse.rank, 3);

    auto better = index.OfferBestAndRank(3, 1000, 0);  // ties player 1 on score, earlier time
    EXPECT_TRUE(better.improved);
    EXPECT_EQ(better.rank, 1);
    EXPECT_EQ(index.RankOf(1), 2);

    auto refused = index.OfferBestAndRank(RankIndex::kInvalidUserId, 1, 1);
    EXPECT_FALSE(refused.improved);
    EXPECT_EQ(refused.rank, 0);

    // The order is now player 3 (1000 at time 0), player 1 (1000 at time 1), player 2 (2000),
    // which makes player 2 third.
    EXPECT_EQ(index.FindWithRank(2), std::make_pair(std::optional<RankEntry>(RankEntry{2, 2000, 1}), 3));
    EXPECT_EQ(index.FindWithRank(9).second, 0);
    // Offset 1 skips the leader, player 3, while total still counts all three.
    const auto page = index.Page(1, 50);
    EXPECT_EQ(page.total, 3);
    EXPECT_EQ(page.rows, (std::vector<RankEntry>{{1, 1000, 1}, {2, 2000, 1}}));
}

TEST(ConcurrentRankIndex, ReplaceSwapsInABuiltIndex) {
    ConcurrentRankIndex index;
    index.Upsert(1, 10, 0);
    RankIndex fresh;
    fresh.Build({{5, 1, 0}, {6, 2, 0}});
    RankIndex old = index.Replace(std::move(fresh));
    EXPECT_EQ(old.RankOf(1), 1);
    EXPECT_EQ(index.Size(), 2);
    EXPECT_EQ(index.RankOf(1), 0);
    index.Clear();
    EXPECT_EQ(index.Size(), 0);
}

// Writers own disjoint userIds and offer falling scores; readers page and rank all the
// while. The end state must be every writer's last offer, and every page read must
// have been in order and consistent with its total.
TEST(ConcurrentRankIndex, ParallelWritersAndReadersSeeConsistentState) {
    ConcurrentRankIndex index;
    constexpr int kWriters = 4;
    constexpr int kPlayersEach = 500;
    constexpr int kRounds = 20;
    std::atomic<bool> done{false};
    std::atomic<int> badPages{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                for (int p = 0; p < kPlayersEach; ++p) {
                    const std::int32_t user = w * kPlayersEach + p + 1;
                    // A round lowers the score by 1000 and no other thread writes this user, so
                    // every offer must improve: user 1 goes 100000, 99000 and so on down to 81000.
                    const auto result = index.OfferBestAndRank(user, 100000 - round * 1000 - p, round);
                    if (!result.improved || result.rank < 1) badPages.fetch_add(1);
                }
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!done.load()) {
                const auto page = index.Page(0, 60);
                // Rows and total have to describe the same moment. While fewer than 60 players are
                // in, 10 rows with a total of 11 would mean a writer got in between.
                if (page.rows.size() != static_cast<std::size_t>(std::min(page.total, 60)) ||
                    !std::is_sorted(page.rows.begin(), page.rows.end(), RanksBefore)) {
                    badPages.fetch_add(1);
                }
                (void)index.RankOf(7);
            }
        });
    }
    // The writers are joined first because the readers loop until done is set; joining a reader
    // before that would hang.
    for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
    done.store(true);
    for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();

    EXPECT_EQ(badPages.load(), 0);
    EXPECT_EQ(index.Size(), kWriters * kPlayersEach);
    index.Read([](const RankIndex& inner) { EXPECT_TRUE(inner.CheckInvariants()); });
    EXPECT_EQ(index.Find(1), (RankEntry{1, 100000 - (kRounds - 1) * 1000, kRounds - 1}));
}

TEST(RankBook, HandsOutOneIndexPerTournament) {
    RankBook book;
    EXPECT_EQ(book.Get(3), nullptr);
    auto a = book.GetOrCreate(3);
    auto b = book.GetOrCreate(3);
    auto c = book.GetOrCreate(1);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    a->Upsert(10, 5, 0);
    EXPECT_EQ(book.Get(3)->RankOf(10), 1);
    EXPECT_EQ(book.TournamentIds(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(book.Drop(3));
    EXPECT_FALSE(book.Drop(3));
    EXPECT_EQ(book.Get(3), nullptr);
    EXPECT_EQ(a->RankOf(10), 1);  // the holder keeps its index
    // Holding a keeps the old index alive, so its address cannot be reused and the inequality
    // really shows a new index.
    EXPECT_NE(book.GetOrCreate(3), a);
}

}  // namespace
