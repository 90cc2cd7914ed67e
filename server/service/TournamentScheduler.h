#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "service/TournamentSettings.h"
#include "db/SessionPool.h"
#include "db/WriteQueue.h"
#include "store/Records.h"

// Keeps the tournament calendar: one tournament runs at a time for the configured
// length, and the next starts when it ends (or at once, when the server was down for
// longer than a whole tournament). Each gets five distinct levels, one from each
// round's difficulty band. New tournaments are committed before they are handed out.
class TournamentScheduler {
public:
    TournamentScheduler(const TournamentSettings& settings, SessionPool& reads, WriteQueue& writes);

    // Reads every tournament from the database.
    void Load();

    // The tournament running at `now`, created (durably) when none is.
    [[nodiscard]] TournamentRecord Current(std::int64_t now);

    [[nodiscard]] std::optional<TournamentRecord> Find(std::int32_t tournamentId) const;

    // Tournaments not yet closed whose end plus the grace period has passed.
    [[nodiscard]] std::vector<TournamentRecord> DueForClosing(std::int64_t now) const;

    // Tournaments that are not closed, and the newest closed one.
    [[nodiscard]] std::vector<TournamentRecord> Live() const;

    void MarkClosed(std::int32_t tournamentId);

    // Reads one tournament again (the admin command changed it).
    void Reload(std::int32_t tournamentId);

    // Five distinct level numbers, round r from its band.
    [[nodiscard]] static std::vector<std::int32_t> PickLevels(const TournamentSettings& settings);

private:
    const TournamentSettings& settings_;
    SessionPool& reads_;
    WriteQueue& writes_;
    mutable std::shared_mutex mutex_;
    std::map<std::int32_t, TournamentRecord> tournaments_;
};
