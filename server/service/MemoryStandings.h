#pragma once

#include <unordered_map>

#include "rank/RankIndex.h"
#include "rank/RankLock.h"
#include "service/Standings.h"

// Standings kept in this process: the entries and an in-memory rank index, rebuilt from
// the database at load. Readers share the lock, changes take it alone.
class MemoryStandings final : public Standings {
public:
    explicit MemoryStandings(std::int32_t tournamentId) : tournamentId_(tournamentId) {}

    [[nodiscard]] std::int32_t TournamentId() const override { return tournamentId_; }
    void Rebuild(const std::vector<StandingRecord>& rows) override;
    [[nodiscard]] std::optional<Entry> Find(std::int32_t userId) override;
    void EnsureEntry(std::int32_t userId, std::int64_t joinedAt, bool hidden) override;
    Position OfferScore(std::int32_t userId, std::int32_t score, std::int64_t reachedAt,
                        const Commit& commit) override;
    void SetHidden(std::int32_t userId, bool hidden) override;
    [[nodiscard]] Position PositionOf(std::int32_t userId) override;
    [[nodiscard]] std::int32_t RankedCount() override;
    [[nodiscard]] std::int32_t EntryCount() override;
    [[nodiscard]] Page PageAt(std::int32_t from, std::int32_t count) override;

private:
    std::int32_t tournamentId_;
    // Writer-preferring: a stream of page reads cannot hold score writes back.
    mutable RankLock mutex_;
    RankIndex index_;
    std::unordered_map<std::int32_t, Entry> entries_;
};
