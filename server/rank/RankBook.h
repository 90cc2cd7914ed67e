#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "rank/ConcurrentRankIndex.h"

// tournamentId -> that tournament's ConcurrentRankIndex. Thread-safe; an index handed
// out stays valid for its holder (shared ownership) even after Drop.
class RankBook {
public:
    // The tournament's index, or nullptr when it has none.
    [[nodiscard]] std::shared_ptr<ConcurrentRankIndex> Get(std::int32_t tournamentId) const;

    // The tournament's index, made empty on first use.
    std::shared_ptr<ConcurrentRankIndex> GetOrCreate(std::int32_t tournamentId);

    // Forgets the tournament's index (its holders keep theirs). Returns true when it existed.
    bool Drop(std::int32_t tournamentId);

    // The tournament ids that have an index, ascending.
    [[nodiscard]] std::vector<std::int32_t> TournamentIds() const;

private:
    mutable std::shared_mutex mutex_;
    std::map<std::int32_t, std::shared_ptr<ConcurrentRankIndex>> indexes_;
};
