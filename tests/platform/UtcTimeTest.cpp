/*
 * Checks the conversions between Unix milliseconds and UTC fields, dates, day counts and local
 * hours, and then the two clocks that supply such instants. Most cases start from one fixed
 * instant late on a December evening, chosen so that offsets and day steps cross midnight. The
 * virtual clock is checked to the millisecond, the system clock only against wide limits because
 * its value differs on each run.
 */
#include <gtest/gtest.h>

#include "platform/UtcTime.h"
#include "platform/headless/VirtualWallClock.h"
#include "platform/local/SystemWallClock.h"

namespace {

using platform::kMillisPerDay;
using platform::kMillisPerHour;

// 2026-12-24 21:04:07.250 UTC
constexpr std::int64_t kChristmasEve = 1798146247250;

TEST(UtcTimeTest, BreaksInstantsIntoUtcFields) {
    const auto t = platform::ToUtcDateTime(kChristmasEve);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 24);
    EXPECT_EQ(t.hour, 21);
    EXPECT_EQ(t.minute, 4);
    EXPECT_EQ(t.second, 7);
    EXPECT_EQ(t.millisecond, 250);
    EXPECT_EQ(platform::FromUtcDateTime(t), kChristmasEve);
    // The text form has whole seconds only, so the 250 ms are dropped, while the field form above
    // keeps them and converts back exactly.
    EXPECT_EQ(platform::UtcIso8601(kChristmasEve), "2026-12-24T21:04:07Z");
    // Before the epoch the day is still the calendar day it belongs to.
    EXPECT_EQ(platform::UtcDate(-1), "19691231");
    // One millisecond before the epoch is 23:59:59.999 on the previous day. Division that rounds
    // toward zero would put it on 1 January 1970.
    EXPECT_EQ(platform::ToUtcDateTime(-1).hour, 23);
}

TEST(UtcTimeTest, DatesRoundTripAndBadDatesAreRefused) {
    EXPECT_EQ(platform::UtcDate(kChristmasEve), "20261224");
    EXPECT_EQ(platform::UtcDate(0), "19700101");
    // The remainder is the time since midnight, 21:04:07.250 or 75847250 ms, so subtracting it
    // leaves the start of that day.
    EXPECT_EQ(platform::ParseUtcDate("20261224"), kChristmasEve - (kChristmasEve % kMillisPerDay));
    // 2024 is a leap year, so 29 February is accepted and comes one day after the 28th; the list
    // below refuses the same day in 2023.
    EXPECT_EQ(platform::ParseUtcDate("20240229").value() / kMillisPerDay,
              platform::ParseUtcDate("20240228").value() / kMillisPerDay + 1);
    // Covers wrong lengths, characters that are not digits, month 13, day 0 and a leap day in a
    // common year.
    for (const char* bad : {"", "2026122", "202612245", "2026-12-", "20261301", "20230229", "20261200",
                            "2026122x", " 2026122"}) {
        EXPECT_FALSE(platform::ParseUtcDate(bad).has_value()) << bad;
    }
    // Hour 24 is refused, not carried over to midnight of the next day.
    platform::UtcDateTime noon24{2026, 12, 24, 24, 0, 0, 0};
    EXPECT_FALSE(platform::FromUtcDateTime(noon24).has_value());
}

TEST(UtcTimeTest, DaysBetweenInstants) {
    struct Case {
        std::int64_t from;
        std::int64_t to;
        std::int64_t whole;
        std::int64_t calendar;
    };
    const std::int64_t midnight = platform::ParseUtcDate("20261224").value();
    // Whole days count full 24-hour spans, calendar days count UTC midnights crossed. From 23:00
    // to 01:00 only two hours pass, giving 0 and 1. Going back 25 hours gives -1 whole day, so the
    // result is cut toward zero and not rounded down to -2.
    const Case cases[] = {
        {midnight, midnight + 23 * kMillisPerHour, 0, 0},
        {midnight + 23 * kMillisPerHour, midnight + 25 * kMillisPerHour, 0, 1},  // across midnight
        {midnight, midnight + 25 * kMillisPerHour, 1, 1},
        {midnight + 25 * kMillisPerHour, midnight, -1, -1},
        {midnight, midnight + 30 * kMillisPerDay - 1, 29, 29},
        {midnight - 1, midnight, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::WholeDaysBetween(c.from, c.to), c.whole) << c.from << " -> " << c.to;
        EXPECT_EQ(platform::UtcCalendarDaysBetween(c.from, c.to), c.calendar) << c.from << " -> " << c.to;
    }
}

TEST(UtcTimeTest, LocalHourFollowsTheOffset) {
    // Offsets are minutes and the hour wraps at 24: 21:04 plus 540 minutes is 30:04, so 6, and
    // plus 330 minutes is 26:34, so 2.
    EXPECT_EQ(platform::LocalHourOfDay(kChristmasEve, 0), 21);
    EXPECT_EQ(platform::LocalHourOfDay(kChristmasEve, 60), 22);
    EXPECT_EQ(platform::LocalHourOfDay(kChristmasEve, 9 * 60), 6);    // Seoul, next morning
    EXPECT_EQ(platform::LocalHourOfDay(kChristmasEve, -5 * 60), 16);  // New York
    EXPECT_EQ(platform::LocalHourOfDay(kChristmasEve, 330), 2);       // India, half hours
}

TEST(VirtualWallClockTest, StartsFixedAndMovesOnlyWhenTold) {
    platform::VirtualWallClock clock;
    EXPECT_EQ(platform::UtcIso8601(clock.NowUnixMillis()), "2026-01-01T00:00:00Z");
    clock.SetUnixMillis(kChristmasEve);
    EXPECT_EQ(clock.NowUnixMillis(), kChristmasEve);
    // Sixty frames of 1/60 s are one second, with nothing lost to rounding.
    for (int i = 0; i < 60; ++i) clock.AdvanceSeconds(1.0 / 60.0);
    EXPECT_EQ(clock.NowUnixMillis(), kChristmasEve + 1000);
    // 0.4 ms is too little to move the clock, but it must be remembered: with the next 0.6 ms it
    // makes one full millisecond.
    clock.AdvanceSeconds(0.0004);
    EXPECT_EQ(clock.NowUnixMillis(), kChristmasEve + 1000);
    clock.AdvanceSeconds(0.0006);
    EXPECT_EQ(clock.NowUnixMillis(), kChristmasEve + 1001);
    // Time may also run backwards; two days less lands on 22 December at the same time of day,
    // which is why the local hour below is 6 again.
    clock.AdvanceSeconds(-2 * 86400.0);
    EXPECT_EQ(platform::UtcDate(clock.NowUnixMillis()), "20261222");
    clock.SetUtcOffsetMinutes(540);
    EXPECT_EQ(platform::LocalHourOfDay(clock.NowUnixMillis(), clock.UtcOffsetMinutes()), 6);
}

TEST(SystemWallClockTest, ReadsTheComputersClock) {
    platform::SystemWallClock clock;
    const std::int64_t now = clock.NowUnixMillis();
    EXPECT_GT(now, platform::ParseUtcDate("20240101").value());
    const int offset = clock.UtcOffsetMinutes();
    // Civil time zones span UTC-12 to UTC+14, so the offset must lie between -720 and 840 minutes
    // on any computer.
    EXPECT_GE(offset, -12 * 60);
    EXPECT_LE(offset, 14 * 60);
}

}  // namespace
