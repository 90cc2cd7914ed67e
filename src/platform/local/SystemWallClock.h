#pragma once

#include "platform/WallClock.h"

namespace platform {

// The computer's clock and time zone (the desktop game).
class SystemWallClock final : public WallClock {
public:
    [[nodiscard]] std::int64_t NowUnixMillis() const override;
    [[nodiscard]] int UtcOffsetMinutes() const override;
};

}  // namespace platform
