#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "rank/RankIndex.h"
#include "rank/RankLock.h"
#include "store/Records.h"

// One tournament in memory: who received it (and when), each player's best score, and
// the rank index over the visible scored players. The database stays the truth; this
// mirrors what was committed. Thread-safe (readers share, changes are exclusive).
class Standings {
public:
    struct Entry {
        std::int64_t joinedAt = 0;
        std::int32_t bestScore = 0;  // 0 = no result
        std::int64_t reachedAt = 0;
        bool hidden = false;
    };

    struct Position {
        std::int32_t bestScore = 0;
        std::int32_t rank = 0;  // 0 = not ranked
    };

    explicit Standings(std::int32_t tournamentId) : tournamentId_(tournamentId) {}

    [[nodiscard]] std::int32_t TournamentId() const { return tournamentId_; }

    // Replaces the whole content with rows read from the database (start-up rebuild).
    void Rebuild(const std::vector<StandingRecord>& rows);

    [[nodiscard]] std::optional<Entry> Find(std::int32_t userId) const;

    // Records that the player received this tournament at `joinedAt`, unless known.
    void EnsureEntry(std::int32_t userId, std::int64_t joinedAt, bool hidden);

    // Keeps the better of the held best and this score (the database already has it).
    void OfferScore(std::int32_t userId, std::int32_t score, std::int64_t reachedAt);

    // Hides or shows the player: hidden players keep their scores but hold no rank.
    void SetHidden(std::int32_t userId, bool hidden);

    [[nodiscard]] Position PositionOf(std::int32_t userId) const;
    [[nodiscard]] std::int32_t RankedCount() const;
    [[nodiscard]] std::int32_t EntryCount() const;

    // Rows from 0-based position `from` on, at most `count`, in rank order.
    [[nodiscard]] std::vector<RankEntry> Rows(std::int32_t from, std::int32_t count) const;

private:
    std::int32_t tournamentId_;
    // Writer-preferring: a stream of page reads cannot hold score writes back.
    mutable RankLock mutex_;
    RankIndex index_;
    std::unordered_map<std::int32_t, Entry> entries_;
};
