#pragma once

#include <atomic>
#include <string>

#include "http/RateLimiter.h"
#include "rank/RedisClient.h"

// The per-address token bucket kept in Redis, so every server behind a balancer spends
// from the same bucket and adding servers does not multiply the limit. While Redis
// cannot be reached, each server limits on its own (the in-process buckets).
class RedisRateLimiter final : public RateLimiter {
public:
    RedisRateLimiter(const Clock& clock, double perSecond, double burst, RedisClient& redis,
                     const std::string& prefix);

    [[nodiscard]] bool Allow(const std::string& address) override;

private:
    RedisClient& redis_;
    std::string prefix_;
    std::string perSecondText_;
    std::string burstText_;
    std::string ttlText_;
    std::atomic<bool> fellBack_{false};
};
