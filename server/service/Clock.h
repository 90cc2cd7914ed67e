#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// The server's only source of time, in milliseconds since the Unix epoch. Injected so
// tests drive tournaments by hand.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::int64_t NowMs() const = 0;
};

// The wall clock.
class SystemClock final : public Clock {
public:
    [[nodiscard]] std::int64_t NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// A clock that moves only when told to (tests).
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t startMs) : now_(startMs) {}
    [[nodiscard]] std::int64_t NowMs() const override { return now_.load(); }
    void Advance(std::int64_t ms) { now_ += ms; }
    void AdvanceSeconds(double seconds) { now_ += static_cast<std::int64_t>(seconds * 1000.0); }
    void Set(std::int64_t ms) { now_ = ms; }

private:
    std::atomic<std::int64_t> now_;
};
