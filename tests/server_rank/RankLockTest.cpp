/*
 * Checks that a RankIndex shared by several threads stays consistent when RankLock guards it
 * through the standard lock wrappers. Four writers take it exclusively for each offer and two
 * readers take it shared for each page. Both report to one atomic counter, and the final state is
 * examined after all threads are joined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "rank/RankIndex.h"
#include "rank/RankLock.h"

namespace {

// The way the server's standings use the index: writers under the exclusive lock,
// pages and ranks under the shared one, from many threads at once.
TEST(RankLock, ParallelWritersAndReadersSeeConsistentState) {
    RankIndex index;
    RankLock lock;
    constexpr int kWriters = 4;
    constexpr int kPlayersEach = 500;
    constexpr int kRounds = 20;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                for (int p = 0; p < kPlayersEach; ++p) {
                    const std::int32_t user = w * kPlayersEach + p + 1;
                    // The offer and the rank lookup share one exclusive hold, so no other writer
                    // comes between them. It ends with each pass, which gives the readers their
                    // turns.
                    std::unique_lock writing(lock);
                    const bool improved = index.OfferBest(user, 100000 - round * 1000 - p, round);
                    if (!improved || index.RankOf(user) < 1) bad.fetch_add(1);
                }
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!done.load()) {
                // Range and Size must be read under the same hold; otherwise an insert between
                // them could set 10 rows against a size of 11.
                std::shared_lock reading(lock);
                const auto rows = index.Range(0, 60);
                if (static_cast<std::int32_t>(rows.size()) != std::min(index.Size(), 60) ||
                    !std::is_sorted(rows.begin(), rows.end(), RanksBefore)) {
                    bad.fetch_add(1);
                }
                (void)index.RankOf(7);
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
    // The flag is set only after the writers finish, so the readers can keep reading for as long
    // as there is writing.
    done.store(true);
    for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();

    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(index.Size(), kWriters * kPlayersEach);
    EXPECT_TRUE(index.CheckInvariants());
    EXPECT_EQ(index.Find(1), (RankEntry{1, 100000 - (kRounds - 1) * 1000, kRounds - 1}));
}

}  // namespace
