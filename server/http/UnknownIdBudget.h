#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "service/Clock.h"

// A budget, shared by every client address, for answers that say a userId is unknown:
// guessing userIds is the one way to find other players' only credential. Within the
// budget nothing changes. Beyond it, each address that is answered "unknown userId"
// is slowed for a while: one request per `slowSeconds`, the rest refused as rate
// limited, for `penaltySeconds` after its last such answer. The refusal comes before
// the request is looked at, so it tells nothing about the userId. Thread-safe.
class UnknownIdBudget {
public:
    struct Limits {
        double perSecond = 20;
        double burst = 200;
        std::int32_t slowSeconds = 10;
        std::int32_t penaltySeconds = 600;
    };

    UnknownIdBudget(const Clock& clock, Limits limits);

    // False when the address is slowed and has used its one request for now.
    [[nodiscard]] bool Admit(const std::string& addressKey);

    // Counts an "unknown userId" answer given to the address; beyond the budget the
    // address is slowed (and the trip is logged, once per ten seconds with counts).
    void NoteUnknown(const std::string& addressKey);

    [[nodiscard]] std::uint64_t UnknownAnswers() const { return unknown_.load(); }
    [[nodiscard]] std::uint64_t OverBudget() const { return overBudget_.load(); }
    [[nodiscard]] std::uint64_t SlowedRequests() const { return slowed_.load(); }
    [[nodiscard]] std::size_t SlowedAddresses() const;

private:
    struct Penalty {
        std::int64_t untilMs = 0;
        std::int64_t nextMs = 0;  // when its next request is let through
    };

    void ForgetExpired(std::int64_t now);

    const Clock& clock_;
    Limits limits_;
    mutable std::mutex mutex_;
    double tokens_;
    std::int64_t refilledAt_ = 0;
    std::unordered_map<std::string, Penalty> penalties_;
    std::atomic<std::size_t> penalised_{0};
    std::atomic<std::uint64_t> unknown_{0};
    std::atomic<std::uint64_t> overBudget_{0};
    std::atomic<std::uint64_t> slowed_{0};
    std::int64_t logAt_ = 0;
    std::uint64_t overSinceLog_ = 0;
};
