#include "http/RedisRateLimiter.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// KEYS[1] the address's bucket; ARGV rate per second, burst, ttl ms, tokens wanted.
// Takes up to the wanted whole tokens; answers {taken, ms until the next whole token
// when none was taken}. Redis's own clock, so that servers with skewed clocks agree.
RedisScript kTake{R"lua(
local rate = tonumber(ARGV[1])
local burst = tonumber(ARGV[2])
local want = tonumber(ARGV[4])
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local b = redis.call('HMGET', KEYS[1], 'tokens', 'at')
local tokens = tonumber(b[1]) or burst
local at = tonumber(b[2]) or now
if now > at then tokens = math.min(burst, tokens + (now - at) / 1000 * rate) else now = at end
local taken = math.min(want, math.floor(tokens))
if taken < 0 then taken = 0 end
tokens = tokens - taken
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'at', now)
redis.call('PEXPIRE', KEYS[1], ARGV[3])
local wait = 0
if taken == 0 then wait = math.ceil((1 - tokens) / rate * 1000) end
return {taken, wait}
)lua",
                  ""};

// Tokens a server took are its own for this long; a refusal is kept at most this long.
constexpr auto kLeaseTime = std::chrono::seconds(1);
// Beyond this many addresses a shard forgets those with nothing held.
constexpr std::size_t kLeasesPerShard = 100000 / 32;

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// A tenth of a second of the rate, at most a quarter of the burst, at least one token.
std::int64_t BlockFor(double perSecond, double burst) {
    const double block = std::min(perSecond / 10.0, burst / 4.0);
    return block < 1.0 ? 1 : static_cast<std::int64_t>(std::min(block, 1e12));
}

}  // namespace

RedisRateLimiter::RedisRateLimiter(const Clock& clock, double perSecond, double burst, RedisClient& redis,
                                   const std::string& prefix)
    : RateLimiter(clock, perSecond, burst),
      redis_(redis),
      prefix_(prefix + "rate:"),
      block_(BlockFor(perSecond, burst)),
      perSecondText_(Number(perSecond)),
      burstText_(Number(burst)),
      // A bucket left alone this long is full again: Redis may forget it.
      ttlText_(std::to_string(static_cast<long long>(std::ceil(burst / perSecond * 1000.0)) + 1000)) {}

std::optional<bool> RedisRateLimiter::AllowLocally(Shard& shard, const std::string& address, SteadyTime now,
                                                   std::int64_t& wanted) {
    std::lock_guard lock(shard.mutex);
    auto& leases = shard.leases;
    if (leases.size() > kLeasesPerShard) {
        for (auto it = leases.begin(); it != leases.end();) {
            const Lease& held = it->second;
            const bool holds =
                held.fetching || (held.tokens > 0 && now < held.tokensUntil) || now < held.refusedUntil;
            it = holds ? std::next(it) : leases.erase(it);
        }
    }
    Lease& lease = leases[address];
    if (lease.tokens > 0 && now < lease.tokensUntil) {
        --lease.tokens;
        return true;
    }
    if (now < lease.refusedUntil) return false;
    wanted = lease.fetching ? 1 : block_;
    lease.fetching = true;
    return std::nullopt;
}

bool RedisRateLimiter::TakeFromRedis(Shard& shard, const std::string& address, SteadyTime now,
                                     std::int64_t wanted) {
    std::int64_t taken = 0;
    std::int64_t waitMs = 0;
    try {
        const auto reply = redis_.Eval(kTake, {prefix_ + address},
                                       {perSecondText_, burstText_, ttlText_, std::to_string(wanted)});
        taken = reply.At(0).Integer();
        waitMs = reply.At(1).Integer();
    } catch (const RedisError&) {
        std::lock_guard lock(shard.mutex);
        if (wanted == block_) shard.leases[address].fetching = false;
        throw;
    }
    std::lock_guard lock(shard.mutex);
    auto& leases = shard.leases;
    Lease& lease = leases[address];
    if (wanted == block_) lease.fetching = false;
    if (taken <= 0) {
        // Another thread may have brought tokens meanwhile.
        if (lease.tokens > 0 && now < lease.tokensUntil) {
            --lease.tokens;
            return true;
        }
        lease.refusedUntil =
            now + std::min<std::chrono::steady_clock::duration>(
                      kLeaseTime, std::chrono::milliseconds(std::max<std::int64_t>(waitMs, 1)));
        return false;
    }
    // Tokens still held from an earlier block (another thread's) stay with the new ones.
    if (now >= lease.tokensUntil) lease.tokens = 0;
    lease.tokens += taken - 1;
    lease.tokensUntil = now + kLeaseTime;
    lease.refusedUntil = {};
    return true;
}

bool RedisRateLimiter::Allow(const std::string& address) {
    Shard& shard = shards_[std::hash<std::string>{}(address) % kShards];
    const auto now = std::chrono::steady_clock::now();
    std::int64_t wanted = 1;
    if (const auto local = AllowLocally(shard, address, now, wanted)) return *local;
    try {
        const bool allowed = TakeFromRedis(shard, address, now, wanted);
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
