/*
 * Checks the clear time text and the stored stage progress. Times are cut, not rounded, to
 * hundredths and never shown below zero; progress is kept within 0 to 2300, written at once and
 * never lowered.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "game/ClearTime.h"
#include "game/StageProgress.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "player/PrefKeys.h"

namespace {

TEST(ClearTime, SecondsBelowAMinuteMinutesAboveAndHoursAreNotLost) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // 61'050 ms is 1 minute, 1 second and 50 ms, shown as 05 hundredths. The 9 ms of 5'009 are
    // less than one hundredth and vanish.
    const Case cases[] = {
        {59'990, "59<color=#ffea78>s</color> <size=24>99</size>"},
        {61'050, "1 <color=#ffea78>m</color> 1<color=#ffea78>s</color> <size=24>05</size>"},
        {0, "0<color=#ffea78>s</color> <size=24>00</size>"},
        {5'009, "5<color=#ffea78>s</color> <size=24>00</size>"},
        // An hour left open reads as 60 minutes, not as 5 seconds.
        {3'605'000, "60 <color=#ffea78>m</color> 5<color=#ffea78>s</color> <size=24>00</size>"},
        {-2'000, "0<color=#ffea78>s</color> <size=24>00</size>"},  // clock set back
    };
    for (const Case& c : cases) EXPECT_EQ(ClearTimeText(c.ms), c.text) << c.ms;
}

TEST(StageProgress, OutOfRangeLastStageIsClampedWithOneLogLine) {
    struct Case {
        std::int32_t stored;
        std::int32_t read;
        std::int32_t next;
    };
    // The next level is the last stage plus one, but stops at 2300: 2299 gives 2300, and so does
    // 2300 itself.
    for (const Case& c : {Case{9999, 2300, 2300}, Case{-4, 0, 1}, Case{2299, 2299, 2300}, Case{0, 0, 1}}) {
        platform::MemoryPreferenceStore prefs;
        prefs.SetInt(PrefKeys::LastStage, c.stored);
        engine::LogCapture log;
        EXPECT_EQ(StageProgress::LastStage(&prefs), c.read) << c.stored;
        EXPECT_EQ(StageProgress::NextLevel(&prefs), c.next) << c.stored;
        // Two calls on a clamped value leave one line between them.
        EXPECT_EQ(log.lines().size(), c.stored == c.read ? 0U : 1U) << c.stored;
    }
}

TEST(StageProgress, AClearIsFlushedAtOnceAndNeverLowersTheProgress) {
    platform::MemoryPreferenceStore prefs;
    EXPECT_TRUE(StageProgress::RecordClear(&prefs, 7));
    EXPECT_FALSE(prefs.HasUnflushedWrites());
    EXPECT_EQ(prefs.CommittedCopy().GetInt(PrefKeys::LastStage, 0), 7);
    // A lower stage returns false and leaves the stored 7 alone.
    EXPECT_FALSE(StageProgress::RecordClear(&prefs, 3));
    EXPECT_EQ(StageProgress::LastStage(&prefs), 7);
}

}  // namespace
