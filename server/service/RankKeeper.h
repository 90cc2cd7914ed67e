#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/SessionPool.h"
#include "rank/RedisClient.h"
#include "rank/RedisRankStore.h"
#include "store/Records.h"

// Keeps the shared ranks in Redis in step with the database, for every live tournament:
// checks each set's meta (absent, foreign, of another shape, built on another Redis
// process, or a rebuild nobody finishes: rebuilt from the database in batches under a
// lock, so one server rebuilds while the others refuse rank reads), and repairs writes
// that were committed but never reached Redis (a server killed in between) from their
// pending marks. Runs on a thread of its own every `periodMs`, and at once when nudged.
// Also the one place that logs when Redis is lost and when it is back.
class RankKeeper {
public:
    using LiveTournaments = std::function<std::vector<TournamentRecord>()>;

    // `replicas` (optional) is where the stores' rank and page reads may go.
    RankKeeper(RedisClient& redis, SessionPool& reads, std::string prefix, std::int32_t batch,
               LiveTournaments live, std::int64_t periodMs = 500, RedisReplicas* replicas = nullptr);
    ~RankKeeper();
    RankKeeper(const RankKeeper&) = delete;
    RankKeeper& operator=(const RankKeeper&) = delete;

    // The store of one tournament (made on first use; one per tournament).
    [[nodiscard]] std::shared_ptr<RedisRankStore> StoreFor(const TournamentRecord& tournament);

    // One round: check every live tournament, rebuild or repair what needs it. Failures
    // are logged (Redis or the database down), never thrown. True when every live
    // tournament's set was ready at the end of the round.
    bool CheckAll();

    // The same for one tournament (a new one, or one a request needs first): true when
    // its set is ready afterwards.
    bool CheckOne(const TournamentRecord& tournament);

    void Start();
    void Stop();
    // Asks for a round soon (a request found the ranks not ready).
    void Nudge();

    // Request paths report how their Redis calls went, so the log says once that Redis
    // was lost (with the reason) and once that it is back.
    void ReportFailure(const std::string& what);
    void ReportSuccess();

    // Rebuilds done by this process (for /metrics) and the last one's length.
    [[nodiscard]] std::int64_t Rebuilds() const { return rebuilds_.load(); }
    [[nodiscard]] std::int64_t LastRebuildMs() const { return lastRebuildMs_.load(); }

    // A set older than this is taken as a dead server's unapplied write.
    static constexpr std::int64_t kPendingAgeMs = 3000;
    // How long Redis keeps the ranks of a tournament that is no longer live.
    static constexpr std::int64_t kRetiredKeepMs = 24LL * 3600 * 1000;

private:
    void Loop();
    // Checks one tournament; throws RedisError and database errors.
    bool CheckLocked(const TournamentRecord& tournament, const std::string& runId);
    void Rebuild(const TournamentRecord& tournament, RedisRankStore& store, const std::string& runId,
                 const char* reason);
    void RepairPending(const TournamentRecord& tournament, RedisRankStore& store);
    // Sets an expiry on the keys of stores whose tournament left the live ones.
    void RetireOld(const std::vector<TournamentRecord>& live);

    RedisClient& redis_;
    SessionPool& reads_;
    std::string prefix_;
    std::int32_t batch_;
    LiveTournaments live_;
    std::int64_t periodMs_;
    RedisReplicas* replicas_;
    std::string token_;

    std::mutex storesMutex_;
    std::map<std::int32_t, std::shared_ptr<RedisRankStore>> stores_;
    std::map<std::int32_t, bool> retired_;  // tournament id -> expiry set (guarded by roundMutex_)
    std::mutex roundMutex_;                 // one round at a time

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool nudged_ = false;
    bool stopping_ = false;
    std::thread thread_;

    std::atomic<bool> healthy_{true};
    std::atomic<std::int64_t> rebuilds_{0};
    std::atomic<std::int64_t> lastRebuildMs_{0};
};
