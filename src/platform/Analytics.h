#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Attribution.h"

namespace platform {

// One parameter of an analytics event: a name with an integer or a text value.
struct AnalyticsParam {
    std::string name;
    std::variant<std::int64_t, std::string> value;
};

// The analytics service: named events with optional typed parameters, and user
// properties that describe the player. Fire-and-forget: nothing is returned, nothing is
// retried, and a backend that cannot deliver drops the report. Main thread only.
class Analytics {
public:
    virtual ~Analytics() = default;

    // Logs event `name` with `params` in the order given.
    virtual void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params = {}) = 0;
    // Sets user property `name` to the text `value` (the latest value wins).
    virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
};

}  // namespace platform
