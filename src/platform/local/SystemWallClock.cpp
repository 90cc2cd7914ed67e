/*
 * Asks the system for the time and the UTC offset on each call and caches neither.
 */
#include "platform/local/SystemWallClock.h"

#include <chrono>
#include <ctime>

namespace platform {

std::int64_t SystemWallClock::NowUnixMillis() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int SystemWallClock::UtcOffsetMinutes() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    // tm_gmtoff is in seconds east of UTC: 19800 gives 330.
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace platform
