#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/QeSingleton.h"

// Brings the player back with local reminders: at every start it clears what the app
// scheduled before and schedules a fresh series at fixed delays from now (the 2- and
// 6-hour ones only when they fall between 10:00 and 21:59 local time), each with one of
// three texts at random. Its set-up runs on the frame after it is created.
class NotificationManager : public QeSingleton<NotificationManager> {
public:
    static constexpr std::string_view kClassName = "NotificationManager";
    static constexpr std::string_view kPostNotificationsPermission = "android.permission.POST_NOTIFICATIONS";

    std::string channelId = "Local";
    std::int32_t apiLevel = 0;

    // Delays of the reminders that are always scheduled, in days.
    static constexpr std::array<std::int32_t, 9> kDayDelays = {1, 3, 5, 7, 14, 21, 28, 45, 60};
    // Delays that are scheduled only when they fire within the day hours.
    static constexpr std::array<std::int32_t, 2> kHourDelays = {2, 6};
    static constexpr int kFirstDayHour = 10;
    static constexpr int kLastDayHour = 21;

    // The API level in an OS description: the two characters right after its first "-"
    // as a decimal number ("Android OS 13 / API-33 (...)" gives 33); none otherwise.
    [[nodiscard]] static std::optional<std::int32_t> ParseApiLevel(std::string_view description);

    // Initialises the service, reads the API level, asks for the permission on API 33
    // and above when it is not granted, registers the channel on API 26 and above.
    // False when the API level cannot be read (then nothing else of the set-up runs).
    bool InitAndroidLocalNotification();
    // Schedules one reminder `delaySeconds` from now with `message`.
    void ScheduleLocalNotification(std::int64_t delaySeconds, const std::string& message);

protected:
    void Start() override;

private:
    void BuildSchedule();
    std::vector<std::string> texts_;
};
