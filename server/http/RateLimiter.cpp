/*
 * Spends one token per allowed request from a bucket whose refill is worked out from the elapsed
 * time on each call, without a timer. The shard's lock covers the sweep, the refill and the
 * spending together.
 */
#include "http/RateLimiter.h"

#include <algorithm>
#include <functional>

RateLimiter::RateLimiter(const Clock& clock, double perSecond, double burst)
    : clock_(clock), perSecond_(perSecond), burst_(burst) {}

bool RateLimiter::Allow(const std::string& address) {
    const std::int64_t now = clock_.NowMs();
    Shard& shard = shards_[std::hash<std::string>{}(address) % kShards];
    std::lock_guard lock(shard.mutex);
    auto& buckets = shard.buckets;
    // Above 3125 buckets a shard drops the refilled ones; a new bucket starts full, so a forgotten
    // address gains nothing.
    if (buckets.size() > 100000 / kShards) {
        for (auto it = buckets.begin(); it != buckets.end();) {
            const double refilled =
                it->second.tokens + static_cast<double>(now - it->second.lastMs) / 1000.0 * perSecond_;
            it = refilled >= burst_ ? buckets.erase(it) : std::next(it);
        }
    }
    auto [it, added] = buckets.try_emplace(address, Bucket{burst_, now});
    Bucket& bucket = it->second;
    // A clock that stands still or steps back adds no tokens and leaves lastMs alone.
    if (now > bucket.lastMs) {
        bucket.tokens =
            std::min(burst_, bucket.tokens + static_cast<double>(now - bucket.lastMs) / 1000.0 * perSecond_);
        bucket.lastMs = now;
    }
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}
