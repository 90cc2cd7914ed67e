/*
 * Checks the reminder schedule that is kept in a JSON file and shown at a later start. A virtual
 * clock decides what is due, and a restart is played by building a second object on the same file
 * and calling Initialize, which shows the reminders that fell due meanwhile. They go to the
 * desktop notifier, or to a fallback callback when the notifier refuses. The remaining tests cover
 * a schedule that cannot be saved, a file that cannot be parsed and a desktop without a session
 * bus.
 */
#include "platform/local/ScheduleFileNotifications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/TempDir.h"
#include "platform/headless/VirtualWallClock.h"
#include "platform/local/DurableFile.h"
#include "platform/local/LibnotifyNotifier.h"

namespace {

constexpr std::int64_t kNoon = 1773144000000;  // 2026-03-10 12:00 UTC

class FakeNotifier final : public platform::DesktopNotifier {
public:
    // Set to false to play a desktop without a notification service: Show then records nothing and
    // returns false.
    bool available = true;
    std::vector<std::string> shown;
    bool Show(std::string_view title, std::string_view text) override {
        if (!available) return false;
        shown.push_back(std::string(title) + ": " + std::string(text));
        return true;
    }
};

// Takes the due time in Unix milliseconds; title, icon and channel are the same for every reminder
// in these tests.
platform::LocalNotification Reminder(std::int64_t at, std::string text) {
    return {"Quillmere", std::move(text), "icon_0", "Local", at};
}

TEST(ScheduleFileNotifications, ScheduleIsAReadableFileAndDueRemindersShowAtTheNextStart) {
    platform::testing::TempDir dir;
    const auto file = dir / "notifications.json";
    platform::VirtualWallClock clock(kNoon);
    FakeNotifier notifier;
    {
        platform::ScheduleFileNotifications first(file, clock, &notifier, {});
        first.Initialize();
        first.RegisterChannel({"Local", "Local", "Local", true});
        first.Send(Reminder(kNoon + 2 * 3600000LL, "Wow Awesome"));
        // Due a full day after noon, so it is still pending at the 15:00 restart below and must
        // not be shown there.
        first.Send(Reminder(kNoon + 86400000LL, "Thank You"));
    }
    const auto json = nlohmann::json::parse(*platform::DurableFile::Read(file));
    // An ASSERT, because the lines below index into the array.
    ASSERT_EQ(json["reminders"].size(), 2U);
    // 7,200,000 ms after 12:00 is 14:00, written as UTC text a person can read.
    EXPECT_EQ(json["reminders"][0]["fireAt"], "2026-03-10T14:00:00Z");
    EXPECT_EQ(json["reminders"][0]["text"], "Wow Awesome");
    EXPECT_EQ(json["channels"][0]["id"], "Local");

    // Started again three hours later: the 2-hour reminder fell due while closed.
    clock.SetUnixMillis(kNoon + 3 * 3600000LL);
    platform::ScheduleFileNotifications second(file, clock, &notifier, {});
    second.Initialize();
    EXPECT_EQ(notifier.shown, std::vector<std::string>{"Quillmere: Wow Awesome"});
    // The next-day reminder is still in the file at this point, so the empty list shows that
    // cancelling rewrites the file too.
    second.CancelAll();
    EXPECT_TRUE(nlohmann::json::parse(*platform::DurableFile::Read(file))["reminders"].empty());
}

TEST(ScheduleFileNotifications, WithoutANotificationServiceDueRemindersGoToTheFallback) {
    platform::testing::TempDir dir;
    const auto file = dir / "notifications.json";
    platform::VirtualWallClock clock(kNoon);
    {
        platform::ScheduleFileNotifications first(file, clock, nullptr, {});
        // Sent without Initialize or a channel, and with no notifier at all: scheduling needs none
        // of them to reach the file.
        first.Send(Reminder(kNoon + 1000, "You Awesome"));
    }
    // Ten seconds is well past the reminder's one second, so it is due when the second object
    // starts.
    clock.AdvanceSeconds(10);
    FakeNotifier notifier;
    notifier.available = false;
    std::vector<std::string> toasts;
    platform::ScheduleFileNotifications second(
        file, clock, &notifier, [&](const std::string& title, const std::string& text) { toasts.push_back(title + text); });
    second.Initialize();
    // The callback joins title and text without a separator, hence the missing space.
    EXPECT_EQ(toasts, std::vector<std::string>{"QuillmereYou Awesome"});
}

TEST(ScheduleFileNotifications, UnwritableFolderKeepsTheScheduleInMemory) {
    platform::testing::TempDir dir;
    // A plain file where the data folder should be: nothing can be created under it.
    std::ofstream(dir / "data") << "not a folder";
    platform::VirtualWallClock clock(kNoon);
    engine::LogCapture log;
    platform::ScheduleFileNotifications n(dir / "data" / "notifications.json", clock, nullptr, {});
    n.Initialize();
    n.Send(Reminder(kNoon + 1000, "a"));
    n.Send(Reminder(kNoon + 2000, "b"));
    // A failed save does not drop the reminders: both stay pending for this run.
    EXPECT_EQ(n.pending().size(), 2U);
    // Two reminders were sent but only one line is logged, so repeated save failures do not flood
    // the log.
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_NE(log.lines()[0].find("notification schedule not saved"), std::string::npos) << log.lines()[0];
}

TEST(ScheduleFileNotifications, BrokenFileStartsANewSchedule) {
    platform::testing::TempDir dir;
    const auto file = dir / "notifications.json";
    // The outer object is never closed, so the text as a whole is not valid JSON; the entries also
    // have wrong types.
    std::ofstream(file) << "{\"reminders\": [ {\"fireAtUnixMillis\": \"soon\"}, 17 ]";
    platform::VirtualWallClock clock(kNoon);
    FakeNotifier notifier;
    platform::ScheduleFileNotifications n(file, clock, &notifier, {});
    n.Initialize();
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_TRUE(n.pending().empty());
}

// No notification service (no session bus here): Show says so, and the first failure is
// one log line however many reminders follow.
TEST(LibnotifyNotifier, WithoutANotificationServiceShowFailsWithOneLine) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied before setenv, because changing the variable may invalidate the text that getenv
    // pointed to.
    const std::string saved = bus != nullptr ? bus : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qm-no-bus", 1);
    engine::LogCapture log;
    platform::LibnotifyNotifier notifier("Quillmere test");
    EXPECT_FALSE(notifier.Show("Quillmere", "first"));
    EXPECT_FALSE(notifier.Show("Quillmere", "second"));
    EXPECT_EQ(log.lines().size(), 1U);
    // Puts the environment back for later tests in the same process. A variable that was not set
    // is removed rather than set to an empty text, which libraries may treat differently.
    if (bus != nullptr) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
