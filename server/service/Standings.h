#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "db/CommitHook.h"
#include "rank/RankEntry.h"
#include "store/Records.h"

// One tournament's standings as the rules see them: who received it (and when), each
// player's best score, and the ranks over the visible scored players. The database
// stays the truth; a Standings mirrors what was committed. Two kinds: MemoryStandings
// (the rank index in this process; one server per database) and RedisStandings (ranks
// shared in Redis by every server on the database). Thread-safe. The Redis kind throws
// ApiError(RanksUnavailable) when it cannot answer a rank right now.
class Standings {
public:
    struct Entry {
        std::int64_t joinedAt = 0;
        std::int32_t bestScore = 0;  // 0 = no result (with Redis ranks a hint: bests only fall)
        std::int64_t reachedAt = 0;
        bool hidden = false;
    };

    struct Position {
        std::int32_t bestScore = 0;
        std::int32_t rank = 0;  // 0 = not ranked
    };

    // Rows in rank order and the number of ranked rows at the same moment.
    struct Page {
        std::int32_t total = 0;
        std::vector<RankEntry> rows;
    };

    virtual ~Standings() = default;

    [[nodiscard]] virtual std::int32_t TournamentId() const = 0;

    // Fills it from every row of the database, at load (the shared kind keeps the
    // entries only: its ranks are rebuilt in Redis by the RankKeeper).
    virtual void Rebuild(const std::vector<StandingRecord>& rows) = 0;

    [[nodiscard]] virtual std::optional<Entry> Find(std::int32_t userId) = 0;

    // Records that the player received this tournament at `joinedAt`, unless known.
    virtual void EnsureEntry(std::int32_t userId, std::int64_t joinedAt, bool hidden) = 0;

    // Runs `commit` (which stores the score in the database when it beats the held best,
    // handing the ticket it is given, if any, to WriteQueue::Run; its exceptions pass
    // through), then keeps the better of the held best and this, and answers the
    // player's position after it.
    using Commit = std::function<void(CommitTicket* ticket)>;
    virtual Position OfferScore(std::int32_t userId, std::int32_t score, std::int64_t reachedAt,
                                const Commit& commit) = 0;

    // Hides or shows the player: hidden players keep their scores but hold no rank.
    virtual void SetHidden(std::int32_t userId, bool hidden) = 0;

    [[nodiscard]] virtual Position PositionOf(std::int32_t userId) = 0;
    [[nodiscard]] virtual std::int32_t RankedCount() = 0;
    [[nodiscard]] virtual std::int32_t EntryCount() = 0;

    // Up to `count` rows from 0-based position `from` on, with the ranked total.
    [[nodiscard]] virtual Page PageAt(std::int32_t from, std::int32_t count) = 0;
};
