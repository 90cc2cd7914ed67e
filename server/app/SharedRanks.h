#pragma once

#include <memory>

#include "app/ServerSettings.h"
#include "db/SessionPool.h"
#include "http/RateLimiter.h"
#include "rank/RedisClient.h"
#include "service/Clock.h"
#include "service/RankKeeper.h"
#include "service/TournamentService.h"

// The parts a server needs when its ranks live in Redis (`ranks` redis://...): the Redis
// connections, the RankKeeper that rebuilds and repairs the shared sets, the standings
// that read them and the rate limit shared by every server.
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

    // Checks (and if needed rebuilds) every live tournament's set now, then keeps them
    // in step on a thread of its own until Stop().
    void Start();
    void Stop();

    [[nodiscard]] RankKeeper& Keeper() { return *keeper_; }

private:
    const ServerSettings& settings_;
    std::unique_ptr<RedisClient> redis_;
    std::unique_ptr<RankKeeper> keeper_;
};
