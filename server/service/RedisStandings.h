#pragma once

#include <exception>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "db/SessionPool.h"
#include "rank/RedisRankStore.h"
#include "service/RankKeeper.h"
#include "service/Standings.h"

// Standings shared by every server on one database: ranks, pages and cards come from
// the tournament's Redis set; entries (who received the tournament, and when) are read
// from the database on first need and cached, since they never change once made. A
// best score is stored in the database first; a pending mark set before the commit lets
// the RankKeeper repair it if this process dies before Redis has it. The marks and the
// rank updates of one group commit go to Redis together (this is the writes' commit
// hook): one command before the batch's transaction, one script after it. When the set is not
// ready (being rebuilt) or Redis cannot be reached, rank answers are refused with
// ApiError(RanksUnavailable), never guessed.
class RedisStandings final : public Standings, private CommitHook {
public:
    RedisStandings(std::shared_ptr<RedisRankStore> store, SessionPool& reads, RankKeeper& keeper);

    [[nodiscard]] std::int32_t TournamentId() const override { return store_->TournamentId(); }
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
    // One best score on its way through a group commit.
    struct ScoreTicket final : CommitTicket {
        ScoreTicket(RedisStandings& owner, RankEntry offered)
            : CommitTicket(owner), entry(offered), mark(RedisRankStore::NewMark('s', offered.userId)) {}
        RankEntry entry;
        std::string mark;
        bool applied = false;  // AfterCommit ran: `hidden`, `position` or `failure` hold its outcome
        bool hidden = false;   // the player is hidden: no rank change, the mark cleared
        RedisRankStore::Position position;
        std::exception_ptr failure;
    };

    [[nodiscard]] std::function<void()> BeforeCommit(std::span<CommitTicket* const> tickets) override;
    void AfterCommit(std::span<CommitTicket* const> tickets) noexcept override;

    // Runs fn(store) and turns Redis failures and unready sets into refusals.
    template <typename Fn>
    auto Use(Fn&& fn);
    [[noreturn]] void Refuse(RedisRankStore::State state);
    [[nodiscard]] std::optional<StandingRecord> ReadEntry(std::int32_t userId);
    void Remember(std::int32_t userId, const Entry& entry);

    std::shared_ptr<RedisRankStore> store_;
    SessionPool& reads_;
    RankKeeper& keeper_;
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::int32_t, Entry> entries_;
};
