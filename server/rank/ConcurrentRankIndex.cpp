/*
 * Puts a RankIndex behind a lock that readers share and writers hold alone. The plain members
 * forward a single call, while the combined ones make several calls under one lock so that their
 * answers agree. Clear and Build keep the slow work outside: they free or sort a private index and
 * hold the lock just for a move or swap.
 */
#include "rank/ConcurrentRankIndex.h"

#include <mutex>
#include <utility>

bool ConcurrentRankIndex::Upsert(std::int32_t userId, std::int32_t score, std::int64_t reachedAt) {
    std::unique_lock lock(mutex_);
    return index_.Upsert(userId, score, reachedAt);
}

bool ConcurrentRankIndex::OfferBest(std::int32_t userId, std::int32_t score, std::int64_t reachedAt) {
    std::unique_lock lock(mutex_);
    return index_.OfferBest(userId, score, reachedAt);
}

bool ConcurrentRankIndex::Remove(std::int32_t userId) {
    std::unique_lock lock(mutex_);
    return index_.Remove(userId);
}

std::int32_t ConcurrentRankIndex::RankOf(std::int32_t userId) const {
    std::shared_lock lock(mutex_);
    return index_.RankOf(userId);
}

std::optional<RankEntry> ConcurrentRankIndex::Find(std::int32_t userId) const {
    std::shared_lock lock(mutex_);
    return index_.Find(userId);
}

std::optional<RankEntry> ConcurrentRankIndex::At(std::int32_t position0) const {
    std::shared_lock lock(mutex_);
    return index_.At(position0);
}

std::vector<RankEntry> ConcurrentRankIndex::Range(std::int32_t from0, std::int32_t count) const {
    std::shared_lock lock(mutex_);
    return index_.Range(from0, count);
}

std::int32_t ConcurrentRankIndex::Size() const {
    std::shared_lock lock(mutex_);
    return index_.Size();
}

void ConcurrentRankIndex::Clear() {
    RankIndex old;
    {
        std::unique_lock lock(mutex_);
        // The move leaves index_ empty and ready for use, because RankIndex resets the source of a
        // move.
        old = std::move(index_);
    }
    // `old` frees its memory here, outside the lock.
}

void ConcurrentRankIndex::Build(std::vector<Entry> entries) {
    // Sorting a million entries takes a while: build aside, then swap under the lock.
    RankIndex fresh;
    fresh.Build(std::move(entries));
    // The old content comes back as a temporary and is freed here, after Replace has released the
    // lock.
    Replace(std::move(fresh));
}

ConcurrentRankIndex::BestResult ConcurrentRankIndex::OfferBestAndRank(std::int32_t userId, std::int32_t score,
                                                                      std::int64_t reachedAt) {
    std::unique_lock lock(mutex_);
    BestResult result;
    result.improved = index_.OfferBest(userId, score, reachedAt);
    // Looked up even when the offer lost: with 1500 held and 1600 offered, improved is false, but
    // best and rank still describe the 1500.
    if (const auto held = index_.Find(userId)) {
        result.best = *held;
        result.rank = index_.RankOf(userId);
    }
    return result;
}

std::pair<std::optional<RankEntry>, std::int32_t> ConcurrentRankIndex::FindWithRank(
    std::int32_t userId) const {
    std::shared_lock lock(mutex_);
    auto held = index_.Find(userId);
    const std::int32_t rank = held ? index_.RankOf(userId) : 0;
    return {held, rank};
}

ConcurrentRankIndex::PageResult ConcurrentRankIndex::Page(std::int32_t from0, std::int32_t count) const {
    std::shared_lock lock(mutex_);
    return PageResult{index_.Size(), index_.Range(from0, count)};
}

RankIndex ConcurrentRankIndex::Replace(RankIndex fresh) {
    std::unique_lock lock(mutex_);
    std::swap(index_, fresh);
    // After the swap the parameter holds the old content, which moves out to the caller.
    return fresh;
}

void ConcurrentRankIndex::Read(const std::function<void(const RankIndex&)>& fn) const {
    std::shared_lock lock(mutex_);
    // The lock is held while fn runs, so fn must not call a changing member of this object, which
    // would wait for itself, nor keep the reference.
    fn(index_);
}
