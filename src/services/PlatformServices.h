#pragma once

#include <functional>
#include <string>

namespace platform {
class Ads;
class GamesService;
class NativeBridge;
class Notifications;
class RemoteConfigSource;
}  // namespace platform

// The phone-service backends the service managers talk to (not owned). Start-up (or a
// test) installs them before the managers are first used; each may be null, and then
// the manager that needs it logs one line and does nothing. World teardown forgets them.
struct PlatformServices {
    platform::Ads* ads = nullptr;
    platform::RemoteConfigSource* remoteConfig = nullptr;
    platform::Notifications* notifications = nullptr;
    platform::GamesService* gamesService = nullptr;
    platform::NativeBridge* native = nullptr;
    // The app-services dependency check: calls back (on the main thread) with the
    // status name, "Available" when the services can be used. Empty: always available.
    std::function<void(std::function<void(std::string status)>)> dependencyCheck;
    // Ends the program the way the platform does (the desktop leaves its frame loop).
    // Empty: quitting is not possible and is logged by the caller.
    std::function<void()> quit;

    // The installed backends.
    [[nodiscard]] static PlatformServices& Installed();
    // Replaces every backend at once.
    static void Install(const PlatformServices& services);
};
