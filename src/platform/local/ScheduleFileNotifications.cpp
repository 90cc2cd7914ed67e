/*
 * Keeps reminders in a JSON file and shows the overdue ones at the next start. Initialize reads
 * the file, picks what is due and offers each reminder to the notifier, then to the fallback.
 * RegisterChannel, Send and CancelAll change the lists in memory and rewrite the whole file
 * through Save. Initialize belongs before them, because Load replaces both lists.
 */
#include "platform/local/ScheduleFileNotifications.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/UtcTime.h"
#include "platform/local/DurableFile.h"

namespace platform {

namespace {

// The notification service this one stands in for: the newest phone API level.
constexpr std::string_view kDescription = "Desktop notification service / API-34";

}  // namespace

ScheduleFileNotifications::ScheduleFileNotifications(std::filesystem::path file, const WallClock& clock,
                                                     DesktopNotifier* notifier, Fallback fallback)
    : file_(std::move(file)), clock_(clock), notifier_(notifier), fallback_(std::move(fallback)) {}

std::string ScheduleFileNotifications::OperatingSystemDescription() const { return std::string(kDescription); }

void ScheduleFileNotifications::Load() {
    // Channels are cleared and not read back from the file, so they have to be registered again
    // after each Initialize.
    pending_.clear();
    channels_.clear();
    const auto text = DurableFile::Read(file_);
    if (!text) return;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    // The contains test must come before the indexing: on a const JSON object, operator[] with a
    // missing key is undefined behaviour.
    if (!json.is_object() || !json.contains("reminders") || !json["reminders"].is_array()) {
        spdlog::warn("notification schedule {} is not readable; starting a new one", file_.string());
        return;
    }
    for (const auto& r : json["reminders"]) {
        // Without an integer time a reminder cannot be scheduled, so it is skipped alone. Missing
        // text fields just become empty.
        if (!r.is_object() || !r.contains("fireAtUnixMillis") || !r["fireAtUnixMillis"].is_number_integer()) continue;
        LocalNotification n;
        n.fireUnixMillis = r["fireAtUnixMillis"].get<std::int64_t>();
        n.title = r.value("title", "");
        n.text = r.value("text", "");
        n.smallIcon = r.value("icon", "");
        n.channel = r.value("channel", "");
        pending_.push_back(std::move(n));
    }
}

void ScheduleFileNotifications::Save() {
    nlohmann::ordered_json out;
    out["note"] = "Quillmere's reminders; rewritten at every start. Times in UTC.";
    out["channels"] = nlohmann::ordered_json::array();
    for (const auto& c : channels_) {
        out["channels"].push_back(
            {{"id", c.id}, {"name", c.name}, {"description", c.description}, {"importanceHigh", c.importanceHigh}});
    }
    out["reminders"] = nlohmann::ordered_json::array();
    for (const auto& n : pending_) {
        // Both times come from the same value. The readable fireAt is for people; Load uses only
        // fireAtUnixMillis, so editing fireAt by hand changes nothing.
        out["reminders"].push_back({{"fireAt", UtcIso8601(n.fireUnixMillis)},
                                    {"fireAtUnixMillis", n.fireUnixMillis},
                                    {"title", n.title},
                                    {"text", n.text},
                                    {"icon", n.smallIcon},
                                    {"channel", n.channel}});
    }
    std::string error;
    // Rebuilt at every start: no need to wait for the disk.
    if (DurableFile::Write(file_, out.dump(2) + "\n", &error, /*sync=*/false)) {
        // Clearing the flag lets a later failure be logged again, while repeated failures in a row
        // stay quiet.
        saveFailed_ = false;
        return;
    }
    if (!saveFailed_) spdlog::warn("notification schedule not saved ({}); reminders live in memory", error);
    saveFailed_ = true;
}

void ScheduleFileNotifications::Initialize() {
    Load();
    // One reading of the clock serves the whole selection, so every reminder is judged against the
    // same moment.
    const std::int64_t now = clock_.NowUnixMillis();
    due_.clear();
    // The limit is inclusive: with now at 5000, reminders at 4000 and 5000 are due and one at 6000
    // is not. They are copied, not moved, so they stay in pending_ and in the file until
    // CancelAll.
    std::copy_if(pending_.begin(), pending_.end(), std::back_inserter(due_),
                 [now](const LocalNotification& n) { return n.fireUnixMillis <= now; });
    // pending_ is in the order of sending, so the copies are sorted to show the oldest first.
    std::sort(due_.begin(), due_.end(),
              [](const LocalNotification& a, const LocalNotification& b) { return a.fireUnixMillis < b.fireUnixMillis; });
    for (const auto& n : due_) {
        // A null notifier counts as not shown, which sends the reminder to the fallback; a
        // reminder the notifier took never reaches it.
        const bool shown = notifier_ != nullptr && notifier_->Show(n.title, n.text);
        if (!shown && fallback_) fallback_(n.title, n.text);
    }
}

void ScheduleFileNotifications::RegisterChannel(const NotificationChannel& channel) {
    // Registering an id again replaces its channel, so an id occurs once; the new entry goes to
    // the end.
    std::erase_if(channels_, [&](const NotificationChannel& c) { return c.id == channel.id; });
    channels_.push_back(channel);
    Save();
}

void ScheduleFileNotifications::Send(const LocalNotification& notification) {
    pending_.push_back(notification);
    Save();
}

void ScheduleFileNotifications::CancelAll() {
    pending_.clear();
    Save();
}

}  // namespace platform
