#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/RateLimiter.h"
#include "rank/RedisClient.h"

// The per-address token bucket kept in Redis, so every server behind a balancer spends
// from the same bucket and adding servers does not multiply the limit. A server takes
// an address's tokens from Redis in small blocks (a tenth of a second of the rate, at
// most a quarter of the burst) and spends them locally, and when Redis has none left it
// refuses that address locally until the next token is due (at most a second): a busy
// or refused address costs Redis one call per block instead of one per request. Tokens
// a server took are spent by it alone and those left after a second are dropped, so
// the servers together never allow more than the one bucket gives. While Redis cannot
// be reached, each server limits on its own (the in-process buckets).
class RedisRateLimiter final : public RateLimiter {
public:
    RedisRateLimiter(const Clock& clock, double perSecond, double burst, RedisClient& redis,
                     const std::string& prefix);

    [[nodiscard]] bool Allow(const std::string& address) override;

    // Tokens taken from Redis per call.
    [[nodiscard]] std::int64_t Block() const { return block_; }

private:
    using SteadyTime = std::chrono::steady_clock::time_point;

    // What this server holds of one address's bucket.
    struct Lease {
        std::int64_t tokens = 0;
        SteadyTime tokensUntil{};   // tokens left after this are dropped
        SteadyTime refusedUntil{};  // Redis had no token for the address until this
        bool fetching = false;      // a thread is taking a block for it from Redis
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Lease> leases;
    };
    static constexpr std::size_t kShards = 32;

    // Spends a held token or answers a held refusal; none when Redis must be asked, and
    // then `wanted` is a block, or one token while another thread is taking the block
    // (so concurrent requests of one address do not each take a block).
    [[nodiscard]] std::optional<bool> AllowLocally(Shard& shard, const std::string& address, SteadyTime now,
                                                   std::int64_t& wanted);
    // Takes `wanted` tokens from Redis; spends one of them or records the refusal.
    [[nodiscard]] bool TakeFromRedis(Shard& shard, const std::string& address, SteadyTime now,
                                     std::int64_t wanted);

    RedisClient& redis_;
    std::string prefix_;
    std::int64_t block_;
    std::string perSecondText_;
    std::string burstText_;
    std::string ttlText_;
    std::array<Shard, kShards> shards_;
    std::atomic<bool> fellBack_{false};
};
