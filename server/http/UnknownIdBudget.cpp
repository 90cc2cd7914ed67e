/*
 * Slows down addresses that keep drawing unknown-id answers once a token bucket shared by all
 * addresses runs dry. NoteUnknown spends a token per such answer and, when none is left, writes or
 * renews the address's row in the penalty table. Admit reads that table and lets one request
 * through per slow interval. Both change it under one mutex, and an atomic copy of its size lets
 * Admit skip the lock while no address is penalised.
 */
#include "http/UnknownIdBudget.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// Beyond this many slowed addresses the oldest penalties are not extended further;
// the table stays bounded whatever the number of addresses an attacker holds.
constexpr std::size_t kMaxPenalties = 200000;

}  // namespace

UnknownIdBudget::UnknownIdBudget(const Clock& clock, Limits limits)
    : clock_(clock), limits_(limits), tokens_(limits.burst), refilledAt_(clock.NowMs()) {}

bool UnknownIdBudget::Admit(const std::string& addressKey) {
    // Relaxed order is enough for this hint: a stale zero just admits a request that races with
    // the first penalty.
    if (penalised_.load(std::memory_order_relaxed) == 0) return true;
    const std::int64_t now = clock_.NowMs();
    std::lock_guard lock(mutex_);
    const auto found = penalties_.find(addressKey);
    if (found == penalties_.end()) return true;
    Penalty& penalty = found->second;
    if (now >= penalty.untilMs) {
        penalties_.erase(found);
        penalised_ = penalties_.size();
        return true;
    }
    if (now >= penalty.nextMs) {
        penalty.nextMs = now + std::int64_t{limits_.slowSeconds} * 1000;
        return true;
    }
    ++slowed_;
    return false;
}

void UnknownIdBudget::NoteUnknown(const std::string& addressKey) {
    ++unknown_;
    const std::int64_t now = clock_.NowMs();
    std::lock_guard lock(mutex_);
    if (now > refilledAt_) {
        // At 20 per second, 500 ms adds 10 tokens; the cap stops a quiet spell from saving up more
        // than one burst.
        tokens_ = std::min(limits_.burst, tokens_ + static_cast<double>(now - refilledAt_) / 1000.0 * limits_.perSecond);
        refilledAt_ = now;
    }
    if (tokens_ >= 1.0) {
        tokens_ -= 1.0;
        return;
    }
    ++overBudget_;
    ++overSinceLog_;
    if (penalties_.size() >= kMaxPenalties) ForgetExpired(now);
    if (penalties_.size() < kMaxPenalties || penalties_.contains(addressKey)) {
        Penalty& penalty = penalties_[addressKey];
        penalty.untilMs = now + std::int64_t{limits_.penaltySeconds} * 1000;
        // A new row has nextMs 0, so the max gives it a full slow interval before its next
        // request; an existing row is not moved earlier.
        penalty.nextMs = std::max(penalty.nextMs, now + std::int64_t{limits_.slowSeconds} * 1000);
        penalised_ = penalties_.size();
    }
    if (now >= logAt_) {
        spdlog::warn(
            "unknown-userId budget exhausted ({}/s, burst {}): {} unknown-userId answers over it in the last "
            "10 s, last to {}; {} addresses slowed to one request per {} s for {} s",
            limits_.perSecond, limits_.burst, overSinceLog_, addressKey, penalties_.size(), limits_.slowSeconds,
            limits_.penaltySeconds);
        overSinceLog_ = 0;
        logAt_ = now + 10000;
    }
}

std::size_t UnknownIdBudget::SlowedAddresses() const {
    std::lock_guard lock(mutex_);
    return penalties_.size();
}

void UnknownIdBudget::ForgetExpired(std::int64_t now) {
    for (auto it = penalties_.begin(); it != penalties_.end();) {
        // The caller holds the mutex. Erasing invalidates the iterator, so the loop goes on from
        // the one erase returns.
        it = now >= it->second.untilMs ? penalties_.erase(it) : std::next(it);
    }
}
