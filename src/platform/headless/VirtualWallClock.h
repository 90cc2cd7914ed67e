#pragma once

#include <cstdint>

#include "platform/WallClock.h"

namespace platform {

// A wall clock that moves only when told: tests set it to any instant, and a world
// advances its own one with the real time of every frame, so a headless run sees the
// calendar move exactly as its frames do (and the same way on every run).
class VirtualWallClock final : public WallClock {
public:
    // 2026-01-01 00:00:00 UTC: where a virtual clock starts unless set.
    static constexpr std::int64_t kDefaultStartUnixMillis = 1767225600000;

    explicit VirtualWallClock(std::int64_t startUnixMillis = kDefaultStartUnixMillis);

    [[nodiscard]] std::int64_t NowUnixMillis() const override;
    [[nodiscard]] int UtcOffsetMinutes() const override { return utcOffsetMinutes_; }

    void SetUnixMillis(std::int64_t unixMillis);
    // Moves forward (or, negative, back) by this much; fractions of a millisecond are kept.
    void AdvanceSeconds(double seconds);
    void SetUtcOffsetMinutes(int minutes) { utcOffsetMinutes_ = minutes; }

private:
    std::int64_t nanos_ = 0;  // since the epoch; int64 nanoseconds reach the year 2262
    int utcOffsetMinutes_ = 0;
};

}  // namespace platform
