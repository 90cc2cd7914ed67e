#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "rank/RankIndex.h"
#include "rank/RankLock.h"

// A RankIndex behind a writer-preferring reader-writer lock (RankLock): lookups share
// the lock, changes take it alone, so any thread may call any member. The combined
// calls (OfferBestAndRank, FindWithRank, Page) answer from one state of the index.
class ConcurrentRankIndex {
public:
    using Entry = RankEntry;

    // What finish_tournament answers: the player's best entry after the offer, its
    // rank, and whether this offer became the best.
    struct BestResult {
        bool improved = false;
        Entry best;
        std::int32_t rank = 0;
    };

    // One leaderboard page and the number of ranked rows at the same moment.
    struct PageResult {
        std::int32_t total = 0;
        std::vector<Entry> rows;
    };

    ConcurrentRankIndex() = default;
    ConcurrentRankIndex(const ConcurrentRankIndex&) = delete;
    ConcurrentRankIndex& operator=(const ConcurrentRankIndex&) = delete;

    // See RankIndex for each of these; each runs under the lock.
    bool Upsert(std::int32_t userId, std::int32_t score, std::int64_t reachedAt);
    bool OfferBest(std::int32_t userId, std::int32_t score, std::int64_t reachedAt);
    bool Remove(std::int32_t userId);
    [[nodiscard]] std::int32_t RankOf(std::int32_t userId) const;
    [[nodiscard]] std::optional<Entry> Find(std::int32_t userId) const;
    [[nodiscard]] std::optional<Entry> At(std::int32_t position0) const;
    [[nodiscard]] std::vector<Entry> Range(std::int32_t from0, std::int32_t count) const;
    [[nodiscard]] std::int32_t Size() const;
    void Clear();
    void Build(std::vector<Entry> entries);

    // OfferBest, then the player's entry and rank, in one locked step. Returns
    // improved false with rank 0 for kInvalidUserId.
    BestResult OfferBestAndRank(std::int32_t userId, std::int32_t score, std::int64_t reachedAt);

    // The player's entry and rank in one shared-locked step (rank 0: no entry).
    [[nodiscard]] std::pair<std::optional<Entry>, std::int32_t> FindWithRank(std::int32_t userId) const;

    // Range(from0, count) together with Size(), under one shared lock.
    [[nodiscard]] PageResult Page(std::int32_t from0, std::int32_t count) const;

    // Swaps in an index built elsewhere (for example off-lock at start-up) and hands
    // the old content back.
    RankIndex Replace(RankIndex fresh);

    // Runs fn(const RankIndex&) under the shared lock, for reads not listed above.
    void Read(const std::function<void(const RankIndex&)>& fn) const;

private:
    mutable RankLock mutex_;
    RankIndex index_;
};
