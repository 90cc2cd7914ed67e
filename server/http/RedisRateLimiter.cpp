#include "http/RedisRateLimiter.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace {

// KEYS[1] the address's bucket; ARGV rate per second, burst, ttl ms. Redis's own clock
// so that servers with skewed clocks agree.
RedisScript kBucket{R"lua(
local rate = tonumber(ARGV[1])
local burst = tonumber(ARGV[2])
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local b = redis.call('HMGET', KEYS[1], 'tokens', 'at')
local tokens = tonumber(b[1]) or burst
local at = tonumber(b[2]) or now
if now > at then tokens = math.min(burst, tokens + (now - at) / 1000 * rate) else now = at end
local allowed = 0
if tokens >= 1 then
  tokens = tokens - 1
  allowed = 1
end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'at', now)
redis.call('PEXPIRE', KEYS[1], ARGV[3])
return allowed
)lua",
                    ""};

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

RedisRateLimiter::RedisRateLimiter(const Clock& clock, double perSecond, double burst, RedisClient& redis,
                                   const std::string& prefix)
    : RateLimiter(clock, perSecond, burst),
      redis_(redis),
      prefix_(prefix + "rate:"),
      perSecondText_(Number(perSecond)),
      burstText_(Number(burst)),
      // A bucket left alone this long is full again: Redis may forget it.
      ttlText_(std::to_string(static_cast<long long>(std::ceil(burst / perSecond * 1000.0)) + 1000)) {}

bool RedisRateLimiter::Allow(const std::string& address) {
    try {
        const bool allowed =
            redis_.Eval(kBucket, {prefix_ + address}, {perSecondText_, burstText_, ttlText_}).Integer() == 1;
        if (fellBack_.exchange(false)) spdlog::warn("rate limit: counted in Redis again");
        return allowed;
    } catch (const RedisError& error) {
        if (!fellBack_.exchange(true)) {
            spdlog::error("rate limit: Redis cannot be used, each server limits on its own meanwhile: {}",
                          error.what());
        }
        return RateLimiter::Allow(address);
    }
}
