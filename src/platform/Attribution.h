#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

// The attribution SDK: named events with text parameters, used to attribute ad revenue.
// Fire-and-forget: nothing is returned and a failed delivery is the backend's business.
// Main thread only.
class Attribution {
public:
    virtual ~Attribution() = default;

    // Sends event `name` with `values` (parameter name to text value).
    virtual void TrackEvent(std::string_view name, const std::map<std::string, std::string>& values) = 0;
};

}  // namespace platform
