#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rank/RedisClient.h"
#include "rank/RedisUrl.h"

// The read replicas of the ranks' Redis (the primary): which connection a rank, page or
// count read goes to, and the WAIT a write runs so that no replica any server reads from
// answers from before a score that has been answered.
//
// A replica is read only while its last check, at most kLeaseMs ago, found it a direct
// replica of this primary (same replication id, listed online by the primary), its link
// up, not syncing or loading, and caught up with the primary's offset as it was when
// the check began; after a failure it must pass checks for kWarmUpMs before it is read
// again. A write waits (WAIT, at most kWaitMs) for every replica the primary has listed
// online within the last kHoldMs. Either the WAIT is confirmed by all of them, or it
// lasted longer than any reader's lease, so every replica still read was checked after
// the write. Replicas that are not read leave the reads on the primary; each change is
// logged once. Thread-safe; checks run on a thread of their own every kPeriodMs.
class RedisReplicas {
public:
    static constexpr std::int64_t kPeriodMs = 100;
    static constexpr std::int64_t kLeaseMs = 250;
    static constexpr std::int64_t kWaitMs = 300;     // longer than kLeaseMs
    static constexpr std::int64_t kStaleMs = 1000;   // the primary's replica list is this old: wait fully
    static constexpr std::int64_t kWarmUpMs = 1200;  // longer than kStaleMs + kPeriodMs
    static constexpr std::int64_t kHoldMs = 2000;    // longer than kStaleMs + kLeaseMs
    // The argument for never answering an older rank rests on these.
    static_assert(kWaitMs > kLeaseMs, "a WAIT that times out must outlast every reader's lease");
    static_assert(kWarmUpMs > kStaleMs + kPeriodMs, "every writer must see a new replica before it is read");
    static_assert(kHoldMs > kStaleMs + kLeaseMs, "writers must count a replica until no reader's lease holds");

    // `replicas` are this server's to read from (none: every read goes to the primary,
    // and writes still wait for the replicas other servers read). `poolSize` connections
    // per replica, each call limited to `timeout`.
    RedisReplicas(RedisClient& primary, const std::vector<RedisUrl>& replicas, std::size_t poolSize,
                  std::chrono::milliseconds timeout);
    ~RedisReplicas();
    RedisReplicas(const RedisReplicas&) = delete;
    RedisReplicas& operator=(const RedisReplicas&) = delete;

    // A replica that may be read now (taking turns), or nullptr: read from the primary.
    [[nodiscard]] RedisClient* ForRead();
    // A read on `replica` failed: it is not read until its checks pass again.
    void ReadFailed(RedisClient& replica, const std::string& why);

    // The WAIT a write must run after its commands; none when the primary has had no
    // replica online lately.
    [[nodiscard]] std::optional<RedisWait> WriteWait() const;
    // Counts a WAIT that ended with fewer replicas than it asked for.
    void Waited(const RedisWait& wait);

    // One round of checks now (the thread runs them too).
    void CheckNow();
    void Start();
    void Stop();

    // For /metrics.
    [[nodiscard]] std::int64_t ReplicaReads() const { return replicaReads_.load(); }
    [[nodiscard]] std::int64_t PrimaryReads() const { return primaryReads_.load(); }
    [[nodiscard]] std::int64_t ShortWaits() const { return shortWaits_.load(); }
    void CountPrimaryRead() { primaryReads_.fetch_add(1, std::memory_order_relaxed); }

private:
    struct Replica;
    struct PrimaryView;

    [[nodiscard]] static std::int64_t NowMs();
    [[nodiscard]] std::string Examine(Replica& replica, const PrimaryView& primary);
    void Apply(Replica& replica, const std::string& problem, std::int64_t startedMs);
    void Loop();

    RedisClient& primary_;
    std::vector<std::unique_ptr<Replica>> replicas_;
    std::atomic<std::uint64_t> turn_{0};

    mutable std::mutex mutex_;  // guards the replica states and the observations below
    std::vector<std::pair<std::int64_t, int>> online_;  // (time, replicas the primary listed online)
    std::int64_t listedAtMs_ = 0;                       // last time the primary's list was read

    std::atomic<std::int64_t> replicaReads_{0};
    std::atomic<std::int64_t> primaryReads_{0};
    std::atomic<std::int64_t> shortWaits_{0};

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
