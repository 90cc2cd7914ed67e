/*
 * Appends each report to one list as an entry tagged with its kind, and answers queries by
 * scanning that list. The kind decides which field is filled: params for events, value for user
 * properties, values for attribution. Queries test the kind as well as the name, because one name
 * may occur under several kinds. Repeated reports are kept as separate entries.
 */
#include "platform/headless/RecordingAnalytics.h"

#include <algorithm>
#include <type_traits>

namespace platform {

void RecordingAnalytics::LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params) {
    Entry entry;
    entry.kind = Kind::Event;
    entry.name = std::string(name);
    // Copied, so the entry stays valid after the caller's vector is gone.
    entry.params = params;
    entries_.push_back(std::move(entry));
}

void RecordingAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
    Entry entry;
    entry.kind = Kind::UserProperty;
    entry.name = std::string(name);
    entry.value = std::string(value);
    entries_.push_back(std::move(entry));
}

void RecordingAnalytics::TrackEvent(std::string_view name, const std::map<std::string, std::string>& values) {
    Entry entry;
    entry.kind = Kind::Attribution;
    entry.name = std::string(name);
    entry.values = values;
    entries_.push_back(std::move(entry));
}

std::vector<std::string> RecordingAnalytics::EventNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Event) {
            names.push_back(entry.name);
        }
    }
    return names;
}

std::vector<std::string> RecordingAnalytics::AttributionNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Attribution) {
            names.push_back(entry.name);
        }
    }
    return names;
}

// Matches the whole name and counts repeats; an attribution event of the same name is left out.
int RecordingAnalytics::CountEvents(std::string_view name) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [name](const Entry& entry) {
        return entry.kind == Kind::Event && entry.name == name;
    }));
}

std::optional<std::string> RecordingAnalytics::UserProperty(std::string_view name) const {
    // Searches from the newest entry: after Level=11 and then Level=12 the answer is 12, though
    // both stay in the list.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->kind == Kind::UserProperty && it->name == name) {
            return it->value;
        }
    }
    return std::nullopt;
}

// Event params print in the order the caller gave them, attribution values in the sorted key order
// of their map.
std::string RecordingAnalytics::Describe(const Entry& entry) {
    std::string line;
    switch (entry.kind) {
        case Kind::Event:
            line = "event " + entry.name;
            for (const AnalyticsParam& param : entry.params) {
                line += ' ' + param.name + '=';
                std::visit(
                    [&line](const auto& value) {
                        // decay_t strips the const reference from the type; without it the
                        // comparison would fail for strings too. A param type other than
                        // std::string must be one std::to_string accepts, or this will not
                        // compile.
                        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                            line += value;
                        } else {
                            line += std::to_string(value);
                        }
                    },
                    param.value);
            }
            break;
        case Kind::UserProperty:
            line = "property " + entry.name + '=' + entry.value;
            break;
        case Kind::Attribution:
            line = "attribution " + entry.name;
            for (const auto& [key, value] : entry.values) {
                line += ' ' + key + '=' + value;
            }
            break;
    }
    return line;
}

}  // namespace platform
