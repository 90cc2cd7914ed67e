#pragma once

#include <cstdint>

#include "platform/UtcTime.h"

namespace platform {

// The date and time of day, as opposed to the game and real clocks of the frame loop
// (which count from the start of the run). Everything that depends on the calendar
// (clear times, days since install, reminder hours) reads it through World::wallClock,
// so tests and headless runs can put it at any instant.
class WallClock {
public:
    virtual ~WallClock() = default;
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    [[nodiscard]] virtual std::int64_t NowUnixMillis() const = 0;
    // The local time zone's offset from UTC at this instant, in minutes (UTC+2: 120).
    [[nodiscard]] virtual int UtcOffsetMinutes() const { return 0; }
};

}  // namespace platform
