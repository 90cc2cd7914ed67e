/*
 * Maps tournament ids to shared indexes. The lock here guards just the map, as each index has its
 * own, so work on one tournament's ranks does not hold up lookups of another.
 */
#include "rank/RankBook.h"

#include <mutex>

std::shared_ptr<ConcurrentRankIndex> RankBook::Get(std::int32_t tournamentId) const {
    std::shared_lock lock(mutex_);
    const auto it = indexes_.find(tournamentId);
    return it == indexes_.end() ? nullptr : it->second;
}

std::shared_ptr<ConcurrentRankIndex> RankBook::GetOrCreate(std::int32_t tournamentId) {
    if (auto found = Get(tournamentId)) return found;
    std::unique_lock lock(mutex_);
    // Two threads can both miss in Get; the second to lock finds the slot filled and returns the
    // same index.
    auto& slot = indexes_[tournamentId];
    if (!slot) slot = std::make_shared<ConcurrentRankIndex>();
    return slot;
}

bool RankBook::Drop(std::int32_t tournamentId) {
    // Declared outside the block so that a last reference frees the index after the unlock.
    std::shared_ptr<ConcurrentRankIndex> dropped;
    {
        std::unique_lock lock(mutex_);
        const auto it = indexes_.find(tournamentId);
        if (it == indexes_.end()) return false;
        dropped = std::move(it->second);
        indexes_.erase(it);
    }
    return true;
}

std::vector<std::int32_t> RankBook::TournamentIds() const {
    std::shared_lock lock(mutex_);
    std::vector<std::int32_t> ids;
    ids.reserve(indexes_.size());
    for (const auto& [id, index] : indexes_) ids.push_back(id);
    return ids;
}
