#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Analytics.h"

namespace platform {

// Analytics and attribution that send nothing and record every report in one list, in
// the order made, for tests and headless runs. Serves as both services so the order
// between an attribution event and an analytics event can be checked.
class RecordingAnalytics final : public Analytics, public Attribution {
public:
    enum class Kind { Event, UserProperty, Attribution };

    // One report: an analytics event with its params, a user property with its value,
    // or an attribution event with its values.
    struct Entry {
        Kind kind = Kind::Event;
        std::string name;
        std::vector<AnalyticsParam> params;
        std::string value;
        std::map<std::string, std::string> values;
    };

    void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params = {}) override;
    void SetUserProperty(std::string_view name, std::string_view value) override;
    void TrackEvent(std::string_view name, const std::map<std::string, std::string>& values) override;

    [[nodiscard]] const std::vector<Entry>& Entries() const { return entries_; }
    // The names of the analytics events, in order.
    [[nodiscard]] std::vector<std::string> EventNames() const;
    // The names of the attribution events, in order.
    [[nodiscard]] std::vector<std::string> AttributionNames() const;
    // How many analytics events named `name` were logged.
    [[nodiscard]] int CountEvents(std::string_view name) const;
    // The latest value of user property `name`, none when never set.
    [[nodiscard]] std::optional<std::string> UserProperty(std::string_view name) const;
    void Clear() { entries_.clear(); }

    // One line per report ("event level_up level=12", "property Level=12",
    // "attribution af_ad_view af_adrev_ad_type=Reward"), for logs and failure messages.
    [[nodiscard]] static std::string Describe(const Entry& entry);

private:
    std::vector<Entry> entries_;
};

}  // namespace platform
