/*
 * Keeps what the game tells the notification service in lists and counters that a test reads back.
 * Permissions have two independent sides: requests are only recorded, while HasPermission answers
 * from a set the test fills itself. A push callback is stored until DeliverToken runs it.
 */
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Notifications.h"

namespace platform {

// Notification service for tests: keeps the pending notifications and the channels,
// records permission requests, and reports whatever OS description the test sets.
class RecordingNotifications final : public Notifications {
public:
    std::string osDescription = "Android OS 13 / API-33 (TQ3A.230901.001)";
    // Starts empty, so HasPermission is false until the test inserts that exact name.
    std::set<std::string> granted;

    [[nodiscard]] const std::vector<LocalNotification>& pending() const { return pending_; }
    [[nodiscard]] const std::vector<NotificationChannel>& channels() const { return channels_; }
    [[nodiscard]] const std::vector<std::string>& permissionRequests() const { return requests_; }
    [[nodiscard]] int initializeCount() const { return initializeCount_; }
    [[nodiscard]] int cancelAllCount() const { return cancelAllCount_; }
    [[nodiscard]] bool tokenRegistered() const { return static_cast<bool>(onToken_); }
    // Plays the push service handing out a token.
    void DeliverToken() {
        // The callback is kept, so each delivery runs it again; before registration nothing
        // happens.
        if (onToken_) onToken_();
    }

    void Initialize() override { ++initializeCount_; }
    [[nodiscard]] std::string OperatingSystemDescription() const override { return osDescription; }
    [[nodiscard]] bool HasPermission(std::string_view permission) const override {
        return granted.contains(std::string(permission));
    }
    void RequestPermission(std::string_view permission) override { requests_.emplace_back(permission); }
    // Registering the same channel twice lists it twice.
    void RegisterChannel(const NotificationChannel& channel) override { channels_.push_back(channel); }
    void Send(const LocalNotification& notification) override { pending_.push_back(notification); }
    // Clears only the pending notifications; channels and permission requests stay.
    void CancelAll() override {
        ++cancelAllCount_;
        pending_.clear();
    }
    // A later registration replaces the earlier one, and an empty function makes tokenRegistered
    // false.
    void RegisterForPushToken(std::function<void()> onToken) override { onToken_ = std::move(onToken); }

private:
    std::vector<LocalNotification> pending_;
    std::vector<NotificationChannel> channels_;
    std::vector<std::string> requests_;
    std::function<void()> onToken_;
    int initializeCount_ = 0;
    int cancelAllCount_ = 0;
};

}  // namespace platform
