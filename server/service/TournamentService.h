#pragma once

#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "api/Answers.h"
#include "api/Requests.h"
#include "service/TournamentSettings.h"
#include "db/SessionPool.h"
#include "db/WriteQueue.h"
#include "service/Clock.h"
#include "service/PlayerDirectory.h"
#include "service/Standings.h"
#include "service/TournamentScheduler.h"

// The tournament rules: who a join is, what a score may be, ranks, pages and rewards.
// Every change is committed (WriteQueue) before memory follows and before the answer
// is given, so a status-0 answer is durable. Refusals throw ApiError; database failures
// throw DbError. Thread-safe.
class TournamentService {
public:
    // Makes the standings of one tournament; the default keeps them in memory.
    using StandingsFactory = std::function<std::shared_ptr<Standings>(const TournamentRecord&)>;

    TournamentService(const TournamentSettings& settings, const Clock& clock, SessionPool& reads,
                      WriteQueue& writes, StandingsFactory makeStandings = {});

    // Loads the calendar and rebuilds the standings of the live tournaments in batches,
    // then picks up the admin log from its current end.
    void Start();

    // Serves one decoded request.
    [[nodiscard]] Answer Handle(Endpoint endpoint, const Request& request);

    // Rolls the calendar forward and closes (rewards) tournaments past their grace.
    void Tick();

    // Applies the admin command's changes made since the last call.
    void SyncAdminChanges();

    // With several servers on one database: `announce` tells the others that a player's
    // card (name, country, avatar) changed here; ReloadCards reads the cards of players
    // whose change another server announced.
    void AnnounceCardChangesTo(std::function<void(std::int32_t userId)> announce) { announce_ = std::move(announce); }
    void ReloadCards(const std::vector<std::int32_t>& userIds);

    // The tournaments whose standings are kept: not closed, and the newest closed one.
    [[nodiscard]] std::vector<TournamentRecord> LiveTournaments() const { return scheduler_.Live(); }
    // Runs a trivial query; throws DbError when the database cannot answer.
    void CheckDatabase();

    // Figures for /metrics.
    [[nodiscard]] std::int32_t RankedInCurrent() const;
    [[nodiscard]] std::int64_t LastRebuildMs() const { return lastRebuildMs_; }
    // Tournaments whose standings are in memory now.
    [[nodiscard]] std::size_t CachedStandings() const;

private:
    Answer Join(const JoinRequest& request);
    Answer NewData(const TournamentQuery& request);
    Answer RefreshRank(const TournamentQuery& request);
    Answer Finish(const FinishRequest& request);
    Answer Leaderboard(const LeaderboardRequest& request);
    Answer ChangeAvatar(const AvatarRequest& request);
    Answer SetNickName(const NameRequest& request);
    Answer AcceptReward(const RewardRequest& request);

    [[nodiscard]] TournamentRecord CurrentTournament(std::int64_t now);
    [[nodiscard]] TournamentRecord RequireTournament(std::int32_t tournamentId) const;
    [[nodiscard]] PlayerCard RequireUser(std::int32_t userId);
    // RequireUser without a copy of the card, for requests that only need the player to exist.
    void RequireKnownUser(std::int32_t userId);
    [[nodiscard]] std::shared_ptr<Standings> Board(const TournamentRecord& tournament);
    [[nodiscard]] std::shared_ptr<Standings> LoadBoard(std::int32_t tournamentId);
    // Makes sure the player holds an entry in the tournament (committed), returns it.
    Standings::Entry EnsureJoined(Standings& board, std::int32_t userId, bool hidden, std::int64_t now);
    [[nodiscard]] TournamentDataOut DataFor(const TournamentRecord& tournament, std::int32_t userId,
                                            std::int64_t now);
    void Close(const TournamentRecord& tournament, std::int64_t now);
    void EvictOldBoards();
    // Tells the other servers (if any) that a player's card changed.
    void PublishCard(std::int32_t userId);

    const TournamentSettings& settings_;
    const Clock& clock_;
    SessionPool& reads_;
    WriteQueue& writes_;
    TournamentScheduler scheduler_;
    PlayerDirectory directory_;
    StandingsFactory makeStandings_;
    std::function<void(std::int32_t)> announce_;

    mutable std::shared_mutex boardsMutex_;
    std::map<std::int32_t, std::shared_ptr<Standings>> boards_;
    // Standings of older tournaments loaded on request, oldest load first; only the
    // last few stay, so asking for many old tournaments cannot fill memory.
    std::deque<std::int32_t> olderBoards_;
    std::mutex loadMutex_;  // one board load at a time
    std::mutex closeMutex_;
    std::mutex syncMutex_;
    std::int64_t lastChangeId_ = 0;
    std::atomic<std::int64_t> nextDeadline_{0};  // earliest time Tick has work
    std::atomic<std::int64_t> lastRebuildMs_{0};
    std::atomic<std::int32_t> currentId_{0};
};
