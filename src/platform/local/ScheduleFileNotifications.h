#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Notifications.h"
#include "platform/WallClock.h"
#include "platform/local/DesktopNotifier.h"

namespace platform {

// The desktop's local notifications: the schedule is kept as a readable JSON file in
// the player's data folder (rewritten on every change), and at the next start
// (Initialize) every reminder that fell due while the game was closed is shown through
// the desktop notifier, or handed to `fallback` (an in-game toast) when no notification
// service takes it. A file that cannot be written costs one log line; the schedule then
// lives in memory for this run. It stands in for the newest phone notification service:
// permission granted, channels kept in the file. Main thread only.
class ScheduleFileNotifications final : public Notifications {
public:
    using Fallback = std::function<void(const std::string& title, const std::string& text)>;

    ScheduleFileNotifications(std::filesystem::path file, const WallClock& clock, DesktopNotifier* notifier,
                              Fallback fallback);

    // Reminders due at Initialize, in fire order (what was shown).
    [[nodiscard]] const std::vector<LocalNotification>& shownAtStart() const { return due_; }
    [[nodiscard]] const std::vector<LocalNotification>& pending() const { return pending_; }

    void Initialize() override;
    [[nodiscard]] std::string OperatingSystemDescription() const override;
    [[nodiscard]] bool HasPermission(std::string_view) const override { return true; }
    void RequestPermission(std::string_view) override {}
    void RegisterChannel(const NotificationChannel& channel) override;
    void Send(const LocalNotification& notification) override;
    void CancelAll() override;
    // No push-messaging service on the desktop: no token ever arrives.
    void RegisterForPushToken(std::function<void()>) override {}

private:
    void Load();
    void Save();

    std::filesystem::path file_;
    const WallClock& clock_;
    DesktopNotifier* notifier_;
    Fallback fallback_;
    std::vector<NotificationChannel> channels_;
    std::vector<LocalNotification> pending_;
    std::vector<LocalNotification> due_;
    bool saveFailed_ = false;
};

}  // namespace platform
