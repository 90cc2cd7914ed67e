#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// A notification channel (the phone groups and rates notifications by channel).
struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    bool importanceHigh = false;
};

// One local notification: shown by the system at `fireUnixMillis` (UTC), also when the
// game is not running.
struct LocalNotification {
    std::string title;
    std::string text;
    std::string smallIcon;
    std::string channel;
    std::int64_t fireUnixMillis = 0;
};

// The local-notification, permission and push-messaging services. Main thread only.
class Notifications {
public:
    virtual ~Notifications() = default;

    // Starts the service.
    virtual void Initialize() = 0;
    // The operating system's description ("Android OS 13 / API-33 (...)").
    [[nodiscard]] virtual std::string OperatingSystemDescription() const = 0;
    [[nodiscard]] virtual bool HasPermission(std::string_view permission) const = 0;
    // Asks the player; the answer is not reported back.
    virtual void RequestPermission(std::string_view permission) = 0;
    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    virtual void Send(const LocalNotification& notification) = 0;
    // Cancels every notification of the app, scheduled or shown.
    virtual void CancelAll() = 0;
    // `onToken` runs when the push-messaging service hands out a registration token.
    virtual void RegisterForPushToken(std::function<void()> onToken) = 0;
};

}  // namespace platform
