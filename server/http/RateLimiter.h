#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "service/Clock.h"

// A token bucket per client address: `perSecond` sustained, `burst` at once. Buckets
// that have refilled completely are forgotten when the table grows large. Thread-safe.
class RateLimiter {
public:
    RateLimiter(const Clock& clock, double perSecond, double burst);
    virtual ~RateLimiter() = default;
    RateLimiter(const RateLimiter&) = delete;
    RateLimiter& operator=(const RateLimiter&) = delete;

    // True when the address may make a request now (and spends a token).
    [[nodiscard]] virtual bool Allow(const std::string& address);

private:
    struct Bucket {
        double tokens = 0;
        std::int64_t lastMs = 0;
    };

    // Addresses are spread over shards so concurrent requests rarely share a lock.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static constexpr std::size_t kShards = 32;

    const Clock& clock_;
    double perSecond_;
    double burst_;
    std::array<Shard, kShards> shards_;
};
