#pragma once

#include <cstdint>

// The stored date format of the install and first-open markers: 100-nanosecond ticks
// since 0001-01-01 00:00:00 UTC.
namespace UtcTicks {

inline constexpr std::int64_t kTicksPerMilli = 10000;
inline constexpr std::int64_t kTicksPerDay = 864000000000;
// Ticks at 1970-01-01 00:00:00 UTC.
inline constexpr std::int64_t kUnixEpochTicks = 621355968000000000;

[[nodiscard]] constexpr std::int64_t FromUnixMillis(std::int64_t unixMillis) {
    return kUnixEpochTicks + unixMillis * kTicksPerMilli;
}
// Midnight UTC of the day holding `unixMillis`, in ticks.
[[nodiscard]] constexpr std::int64_t UtcMidnight(std::int64_t unixMillis) {
    const std::int64_t ticks = FromUnixMillis(unixMillis);
    return ticks - ticks % kTicksPerDay;
}

}  // namespace UtcTicks
