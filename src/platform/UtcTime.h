#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::int64_t kMillisPerSecond = 1000;
inline constexpr std::int64_t kMillisPerHour = 3600 * kMillisPerSecond;
inline constexpr std::int64_t kMillisPerDay = 24 * kMillisPerHour;

// One instant broken into its UTC calendar fields.
struct UtcDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

[[nodiscard]] UtcDateTime ToUtcDateTime(std::int64_t unixMillis);
// The instant of those UTC fields; nullopt when a field is out of range (13th month,
// 30 February, 24 o'clock).
[[nodiscard]] std::optional<std::int64_t> FromUtcDateTime(const UtcDateTime& fields);

// The UTC calendar day of an instant as "yyyyMMdd" ("20261224").
[[nodiscard]] std::string UtcDate(std::int64_t unixMillis);
// Midnight UTC of a "yyyyMMdd" day; nullopt for anything else (wrong length, non-digits,
// an impossible date).
[[nodiscard]] std::optional<std::int64_t> ParseUtcDate(std::string_view yyyyMMdd);
// "yyyy-MM-ddTHH:mm:ssZ", for logs and stored records.
[[nodiscard]] std::string UtcIso8601(std::int64_t unixMillis);

// Whole days elapsed from `from` to `to`, truncated toward zero (23 h: 0; 25 h: 1;
// -25 h: -1).
[[nodiscard]] std::int64_t WholeDaysBetween(std::int64_t fromUnixMillis, std::int64_t toUnixMillis);
// Calendar days between the UTC dates of two instants (23:59 to 00:01 the next day: 1).
[[nodiscard]] std::int64_t UtcCalendarDaysBetween(std::int64_t fromUnixMillis, std::int64_t toUnixMillis);
// Hour of day (0..23) in the local time that is `utcOffsetMinutes` ahead of UTC.
[[nodiscard]] int LocalHourOfDay(std::int64_t unixMillis, int utcOffsetMinutes);

}  // namespace platform
