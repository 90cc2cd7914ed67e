#include "platform/headless/VirtualWallClock.h"

#include <cmath>

namespace platform {
namespace {
constexpr std::int64_t kNanosPerMilli = 1000000;
}

VirtualWallClock::VirtualWallClock(std::int64_t startUnixMillis) { SetUnixMillis(startUnixMillis); }

std::int64_t VirtualWallClock::NowUnixMillis() const {
    // Floor, so a clock a hair before a full millisecond does not round into it.
    const std::int64_t q = nanos_ / kNanosPerMilli;
    return (nanos_ % kNanosPerMilli < 0) ? q - 1 : q;
}

void VirtualWallClock::SetUnixMillis(std::int64_t unixMillis) { nanos_ = unixMillis * kNanosPerMilli; }

void VirtualWallClock::AdvanceSeconds(double seconds) {
    if (!std::isfinite(seconds)) return;
    nanos_ += std::llround(seconds * 1e9);
}

}  // namespace platform
