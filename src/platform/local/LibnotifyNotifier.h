#pragma once

#include <memory>
#include <string>

#include "platform/local/DesktopNotifier.h"

namespace platform {

// Desktop notifications through libnotify, loaded when first needed, so a machine
// without the library (or without a notification service running) still runs the game:
// Show then returns false, and the first failure is logged once.
class LibnotifyNotifier final : public DesktopNotifier {
public:
    explicit LibnotifyNotifier(std::string appName);
    ~LibnotifyNotifier() override;
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    bool Show(std::string_view title, std::string_view text) override;

private:
    struct Library;
    bool Load();
    void Unavailable(const std::string& why);

    std::string appName_;
    std::unique_ptr<Library> library_;
    bool tried_ = false;
    bool reported_ = false;
};

}  // namespace platform
