/*
 * Converts between Unix milliseconds and UTC calendar fields, and formats, parses and compares
 * dates on top of that. An instant is split into a day number, rounded down, and the milliseconds
 * within that day; chrono's calendar types map the day number to a date and back. The functions
 * keep no state, and the text and local-hour helpers all go through the two field conversions.
 */
#include "platform/UtcTime.h"

#include <chrono>
#include <cstdio>

namespace platform {
namespace {

// Floor division: instants before 1970 still land on the day they belong to.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // Division truncates toward zero, so -1 ms over a day gives 0 with a remainder; the differing
    // signs then lower it to -1, the day before 1970.
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t DayNumber(std::int64_t unixMillis) { return FloorDiv(unixMillis, kMillisPerDay); }

}  // namespace

UtcDateTime ToUtcDateTime(std::int64_t unixMillis) {
    using namespace std::chrono;
    const std::int64_t dayCount = DayNumber(unixMillis);
    // Never negative, because the day was rounded down: -1 ms gives day -1 and 86399999 here,
    // which reads as 1969-12-31 23:59:59.999.
    const std::int64_t inDay = unixMillis - dayCount * kMillisPerDay;
    const year_month_day ymd{sys_days{std::chrono::days{dayCount}}};
    UtcDateTime out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(inDay / kMillisPerHour);
    out.minute = static_cast<int>((inDay / (60 * kMillisPerSecond)) % 60);
    out.second = static_cast<int>((inDay / kMillisPerSecond) % 60);
    out.millisecond = static_cast<int>(inDay % kMillisPerSecond);
    return out;
}

std::optional<std::int64_t> FromUtcDateTime(const UtcDateTime& f) {
    using namespace std::chrono;
    // Checked before the casts below, where a negative month or day would wrap to a large unsigned
    // value.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
        f.minute > 59 || f.second < 0 || f.second > 59 || f.millisecond < 0 || f.millisecond > 999) {
        return std::nullopt;
    }
    const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)},
                             day{static_cast<unsigned>(f.day)}};
    // Catches days that pass the 1..31 check but are not in that month, such as 29 February 2023.
    if (!ymd.ok()) return std::nullopt;
    const std::int64_t dayCount = sys_days{ymd}.time_since_epoch().count();
    return dayCount * kMillisPerDay + f.hour * kMillisPerHour + f.minute * 60 * kMillisPerSecond +
           f.second * kMillisPerSecond + f.millisecond;
}

std::string UtcDate(std::int64_t unixMillis) {
    const UtcDateTime t = ToUtcDateTime(unixMillis);
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

std::optional<std::int64_t> ParseUtcDate(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    int digits[8];
    for (std::size_t i = 0; i < 8; ++i) {
        // Signs and spaces are refused too, so "+2026122" fails despite its eight characters.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        digits[i] = text[i] - '0';
    }
    UtcDateTime f;
    f.year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    f.month = digits[4] * 10 + digits[5];
    f.day = digits[6] * 10 + digits[7];
    // The time fields keep their zero defaults, which makes the result midnight.
    return FromUtcDateTime(f);
}

std::string UtcIso8601(std::int64_t unixMillis) {
    const UtcDateTime t = ToUtcDateTime(unixMillis);
    char text[40];
    // Milliseconds are dropped, not rounded: 1999 ms prints as 1970-01-01T00:00:01Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::int64_t WholeDaysBetween(std::int64_t fromUnixMillis, std::int64_t toUnixMillis) {
    // Counts full 24-hour spans, so 23:59 to 00:01 gives 0 here but 1 in UtcCalendarDaysBetween.
    return (toUnixMillis - fromUnixMillis) / kMillisPerDay;
}

std::int64_t UtcCalendarDaysBetween(std::int64_t fromUnixMillis, std::int64_t toUnixMillis) {
    return DayNumber(toUnixMillis) - DayNumber(fromUnixMillis);
}

int LocalHourOfDay(std::int64_t unixMillis, int utcOffsetMinutes) {
    // Shifts the instant and reads it as if it were UTC, so the hour wraps across midnight: 00:30
    // UTC at -90 minutes gives 23. The cast widens the offset before it is multiplied.
    const std::int64_t local =
        unixMillis + static_cast<std::int64_t>(utcOffsetMinutes) * 60 * kMillisPerSecond;
    return ToUtcDateTime(local).hour;
}

}  // namespace platform
