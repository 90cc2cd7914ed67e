/*
 * Replaces the app's pending reminders with a new series at each start. Start first runs the
 * service set-up, which depends on reading an API level from the system description, then cancels
 * the old reminders and calls BuildSchedule. That method works out the delays and picks a text for
 * each, while ScheduleLocalNotification turns a delay into an absolute time and sends it. The
 * channel has to be registered before anything is sent, since each reminder names channelId.
 */
#include "services/NotificationManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Notifications.h"
#include "platform/Random.h"
#include "platform/UtcTime.h"
#include "platform/WallClock.h"
#include "services/PlatformServices.h"
#include "shell/Localization.h"

namespace {

platform::Notifications* TheService() { return PlatformServices::Installed().notifications; }

constexpr std::array<std::string_view, 3> kTextTerms = {"Wow Awesome", "You Awesome", "Thank You"};

}  // namespace

std::optional<std::int32_t> NotificationManager::ParseApiLevel(std::string_view description) {
    const auto dash = description.find('-');
    // Two characters must follow the dash. "API-33" has its dash at 3 and size 6, so 3 + 3 fits;
    // "API-9" has size 5 and gives none.
    if (dash == std::string_view::npos || dash + 3 > description.size()) {
        return std::nullopt;
    }
    const char a = description[dash + 1];
    const char b = description[dash + 2];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

void NotificationManager::Start() {
    if (!IsTheInstance()) return;
    if (TheService() == nullptr) {
        engine::LogWarning("NotificationManager: no notification service installed; no reminders");
        return;
    }
    // Leaving here skips CancelAll too, so reminders from an earlier run are not cancelled when
    // the API level cannot be read.
    if (!InitAndroidLocalNotification()) return;
    TheService()->RegisterForPushToken([] { engine::LogInfo("Push registration token received"); });
    // Has to come before BuildSchedule, or it would remove the new series as well.
    TheService()->CancelAll();
    BuildSchedule();
}

bool NotificationManager::InitAndroidLocalNotification() {
    platform::Notifications* service = TheService();
    if (service == nullptr) return false;
    service->Initialize();
    const std::string description = service->OperatingSystemDescription();
    const auto level = ParseApiLevel(description);
    if (!level) {
        engine::LogWarning("NotificationManager: no API level in \"{}\"; no reminders this run", description);
        return false;
    }
    apiLevel = *level;
    // The answer to the request is not waited for; set-up and scheduling go on either way.
    if (apiLevel > 32 && !service->HasPermission(kPostNotificationsPermission)) {
        service->RequestPermission(kPostNotificationsPermission);
    }
    if (apiLevel >= 26) service->RegisterChannel({channelId, "Local", "Local", true});
    return true;
}

void NotificationManager::ScheduleLocalNotification(std::int64_t delaySeconds, const std::string& message) {
    platform::Notifications* service = TheService();
    if (service == nullptr) return;
    const platform::WallClock* clock = world().wallClock;
    const std::int64_t now = clock != nullptr ? clock->NowUnixMillis() : 0;
    platform::LocalNotification notification;
    notification.title = Localization::Term("AppName");
    notification.text = message;
    notification.smallIcon = "icon_0";
    notification.channel = channelId;
    // The arithmetic is 64-bit because long delays need it: 60 days are 5,184,000,000
    // milliseconds, beyond a 32-bit integer.
    notification.fireUnixMillis = now + delaySeconds * platform::kMillisPerSecond;
    service->Send(notification);
}

void NotificationManager::BuildSchedule() {
    // Rebuilt at each call, so the texts come from the current language and do not pile up.
    texts_.clear();
    for (const std::string_view term : kTextTerms) texts_.push_back(Localization::Term(term));
    auto pick = [this]() -> const std::string& {
        platform::Random* random = world().random;
        // Without a random source each reminder gets the first text.
        const int i = random != nullptr ? random->Range(0, static_cast<int>(texts_.size()) - 1) : 0;
        return texts_[static_cast<std::size_t>(i)];
    };
    const platform::WallClock* clock = world().wallClock;
    const std::int64_t now = clock != nullptr ? clock->NowUnixMillis() : 0;
    const int offset = clock != nullptr ? clock->UtcOffsetMinutes() : 0;
    for (const std::int32_t hours : kHourDelays) {
        const std::int64_t delay = static_cast<std::int64_t>(hours) * 3600;
        // Judged by the local hour at which the reminder fires, not the present one. At 17:00 the
        // 2-hour reminder falls at 19 and is kept, while the 6-hour one falls at 23 and is
        // dropped.
        const int hour = platform::LocalHourOfDay(now + delay * platform::kMillisPerSecond, offset);
        if (hour >= kFirstDayHour && hour <= kLastDayHour) ScheduleLocalNotification(delay, pick());
    }
    for (const std::int32_t days : kDayDelays) {
        ScheduleLocalNotification(static_cast<std::int64_t>(days) * 86400, pick());
    }
}
