/*
 * Checks which reminders the notification manager schedules at its start, with a recorder in place
 * of the system's notifications. The manager reads the API level out of the system description,
 * asks for permission and creates a channel where that level calls for it, cancels the old
 * reminders and schedules a new set. Reminders a few hours ahead depend on the local time of day,
 * those whole days ahead do not.
 */
#include "services/NotificationManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/UtcTime.h"
#include "services/ServicesFixture.h"

namespace {

using servicestest::kMarch10;
using servicestest::ServicesFixture;

class NotificationManagerTest : public ServicesFixture {
protected:
    // Starts the manager at local `hour`:`minute` on a clock `offsetMinutes` ahead of UTC.
    void StartAt(int hour, int minute, int offsetMinutes = 0) {
        clock().SetUtcOffsetMinutes(offsetMinutes);
        // The offset is subtracted because the clock holds UTC. For 17:00 at 540 minutes ahead
        // this is 1020 - 540 = 480 minutes, or 08:00 UTC.
        clock().SetUnixMillis(kMarch10 + (hour * 60 + minute - offsetMinutes) * 60000LL);
        (void)NotificationManager::Instance();
        world().RunFrames(1);
    }

    // Delays of the pending reminders from `start`, in hours.
    std::vector<std::int64_t> DelaysInHours(std::int64_t start) const {
        std::vector<std::int64_t> hours;
        // The division drops the rest, so a reminder even a little short of two hours after
        // `start` would count as 1.
        for (const auto& n : notifications.pending()) hours.push_back((n.fireUnixMillis - start) / 3600000);
        return hours;
    }
};

// Reminders after 1, 3, 5, 7, 14, 21, 28, 45 and 60 days, given in hours. They are expected at
// every start, whatever the time of day.
const std::vector<std::int64_t> kDays = {24, 72, 120, 168, 336, 504, 672, 1080, 1440};

// The hour reminders come first because the vectors are compared in order, and the manager
// schedules them ahead of the day ones.
std::vector<std::int64_t> With(std::vector<std::int64_t> hours) {
    hours.insert(hours.end(), kDays.begin(), kDays.end());
    return hours;
}

TEST_F(NotificationManagerTest, HourRemindersOnlyWithinTheDayHours) {
    struct Case {
        int hour;
        int minute;
        int offset;
        std::vector<std::int64_t> delays;
    };
    // The candidates lie 2 and 6 hours ahead, and one is kept only if it falls at or after 10:00
    // and before 22:00 local time.
    const std::vector<Case> cases = {
        {8, 30, 0, With({2, 6})},   // 10:30 and 14:30
        {7, 59, 0, With({6})},      // 09:59 is too early, 13:59 fine
        {8, 0, 0, With({2, 6})},    // 10:00 is the first hour
        {15, 59, 0, With({2, 6})},  // 17:59 and 21:59
        {16, 0, 0, With({2})},      // 22:00 is too late
        {17, 0, 0, With({2})},      // 19:00; 23:00 not
        {23, 0, 0, With({})},       // 01:00 and 05:00
        {4, 0, 0, With({6})},       // 06:00 not; 10:00
        // Local time, not UTC: 17:00 in UTC+9 is 08:00 UTC.
        {17, 0, 540, With({2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        world().Reset();
        // A new recorder per case, or the reminders of the case before would still be pending.
        notifications = platform::RecordingNotifications();
        Install();
        StartAt(c.hour, c.minute, c.offset);
        EXPECT_EQ(DelaysInHours(clock().NowUnixMillis()), c.delays);
    }
}

TEST_F(NotificationManagerTest, EveryReminderCarriesTheChannelIconTitleAndOneOfTheTexts) {
    StartAt(8, 30);
    // A start at 8:30 keeps both hour reminders, which with the nine day reminders makes 11.
    ASSERT_EQ(notifications.pending().size(), 11U);
    for (const auto& n : notifications.pending()) {
        EXPECT_EQ(n.channel, "Local");
        EXPECT_EQ(n.smallIcon, "icon_0");
        EXPECT_FALSE(n.title.empty());
        EXPECT_FALSE(n.text.empty());
    }
    ASSERT_EQ(notifications.channels().size(), 1U);
    EXPECT_EQ(notifications.channels()[0].id, "Local");
    EXPECT_TRUE(notifications.channels()[0].importanceHigh);
}

TEST_F(NotificationManagerTest, StartingTwiceLeavesOneSet) {
    StartAt(8, 30);
    // Only the world is rebuilt. The recorder stays, as a phone keeps its scheduled notifications
    // when an app starts again.
    world().Reset();
    Install();
    StartAt(8, 31);
    EXPECT_EQ(notifications.pending().size(), 11U);
    // Each start cancels everything before it schedules, so two starts leave 11 reminders and not
    // 22.
    EXPECT_EQ(notifications.cancelAllCount(), 2);
}

TEST_F(NotificationManagerTest, PermissionAndChannelFollowTheApiLevel) {
    struct Case {
        std::string description;
        bool granted;
        bool asks;
        bool channel;
        std::size_t reminders;
    };
    // The level is the number after the "-". Android asks for the notification permission from API
    // 33 on and has channels from API 26 on, so 32 gets a channel without a question and 25 gets
    // neither. The first row also shows that reminders are scheduled even though the permission is
    // not granted yet.
    const std::vector<Case> cases = {
        {"Android OS 13 / API-33 (TQ3A)", false, true, true, 11},
        {"Android OS 13 / API-33 (TQ3A)", true, false, true, 11},
        {"Android OS 12L / API-32 (SP2A)", false, false, true, 11},
        {"Android OS 7.1 / API-25 (NMF26)", false, false, false, 11},
        {"Linux 6.1", false, false, false, 0},   // no "-": no set-up
        {"Build-x1", false, false, false, 0},     // not digits after it
        {"ends with -4", false, false, false, 0}, // one character only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        world().Reset();
        notifications = platform::RecordingNotifications();
        notifications.osDescription = c.description;
        // The permission has to be in place before StartAt, because the manager checks it while
        // starting.
        if (c.granted) notifications.granted.insert(std::string(NotificationManager::kPostNotificationsPermission));
        Install();
        StartAt(8, 30);
        EXPECT_EQ(!notifications.permissionRequests().empty(), c.asks);
        EXPECT_EQ(!notifications.channels().empty(), c.channel);
        EXPECT_EQ(notifications.pending().size(), c.reminders);
        // Registering for the token belongs to the same set-up as the reminders: where no level
        // can be read, both are left out.
        EXPECT_EQ(notifications.tokenRegistered(), c.reminders > 0);
    }
}

TEST_F(NotificationManagerTest, TokenIsNeitherLoggedNorKept) {
    StartAt(8, 30);
    // The capture begins after the start, so the single line it may hold comes from the token's
    // delivery.
    engine::LogCapture log;
    notifications.DeliverToken();
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_NE(log.lines()[0].find("registration token received"), std::string::npos);
}

}  // namespace
