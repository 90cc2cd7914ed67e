#pragma once

#include <string_view>

namespace platform {

// Shows one notification on the desktop right now.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // False when no notification service took it (then the caller shows it some other way).
    virtual bool Show(std::string_view title, std::string_view text) = 0;
};

}  // namespace platform
