#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/ServerSettings.h"
#include "db/SessionPool.h"
#include "http/RateLimiter.h"
#include "rank/RedisCardFeed.h"
#include "rank/RedisClient.h"
#include "rank/RedisReplicas.h"
#include "service/Clock.h"
#include "service/RankKeeper.h"
#include "service/TournamentService.h"

// The parts a server needs when its ranks live in Redis (`ranks` redis://...): the Redis
// connections (to the primary, and to the read replicas of `ranksReplicas`), the
// RankKeeper that rebuilds and repairs the shared sets, the standings that read them and
// the rate limit shared by every server.
class SharedRanks {
public:
    // Connects to Redis, waiting up to `ranksWaitSeconds` for it. Throws
    // std::runtime_error with a message for the operator when it cannot be reached.
    explicit SharedRanks(const ServerSettings& settings);
    ~SharedRanks();
    SharedRanks(const SharedRanks&) = delete;
    SharedRanks& operator=(const SharedRanks&) = delete;

    // Standings of a tournament, shared through Redis; `reads` reads entries.
    [[nodiscard]] TournamentService::StandingsFactory Standings(SessionPool& reads,
                                                                RankKeeper::LiveTournaments live);

    // The per-address rate limit, counted in Redis across servers (in this process
    // alone while Redis cannot be reached).
    [[nodiscard]] std::unique_ptr<RateLimiter> Limiter(const Clock& clock, double perSecond, double burst);

    // Card changes made through this server are announced to the others, and theirs
    // are read again here, from a thread of its own (every 250 ms) until Stop().
    void ShareCards(TournamentService& service);

    // Checks (and if needed rebuilds) every live tournament's set now, then keeps them
    // in step on a thread of its own until Stop().
    void Start();
    void Stop();

    [[nodiscard]] RankKeeper& Keeper() { return *keeper_; }
    [[nodiscard]] RedisReplicas& Replicas() { return *replicas_; }

private:
    const ServerSettings& settings_;
    std::unique_ptr<RedisClient> redis_;
    std::unique_ptr<RedisReplicas> replicas_;
    std::unique_ptr<RankKeeper> keeper_;
    std::unique_ptr<RedisCardFeed> cards_;
    std::thread cardsThread_;
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopping_ = false;
};
