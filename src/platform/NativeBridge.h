#pragma once

#include <string>
#include <string_view>

namespace platform {

// Facts and services of the operating system that the game engine does not offer:
// the OS version, the locale's country, sharing, opening an address, the installed
// packages and whether the network is reachable. Every call returns at once; the
// results of a share or an opened address are not reported back. Main thread only.
class NativeBridge {
public:
    virtual ~NativeBridge() = default;

    // The user-visible release version of the OS ("13", "8.1.0", "12 (bookworm)").
    [[nodiscard]] virtual std::string OSVersion() const = 0;
    // The country code of the default locale ("US", "DE"), empty when it has none.
    [[nodiscard]] virtual std::string UserLocaleCountryCode() const = 0;
    // The system language's name in English ("English", "Korean").
    [[nodiscard]] virtual std::string SystemLanguageName() const = 0;
    // Hands `text` to the system's share service. False when there is none (logged).
    virtual bool ShareText(std::string_view text) = 0;
    // Opens a web address (http or https only) in the system browser. False when the
    // address is refused or no browser could be started (logged).
    virtual bool OpenUrl(std::string_view url) = 0;
    // True when a package of that name is installed.
    [[nodiscard]] virtual bool IsPackageInstalled(std::string_view packageName) const = 0;
    [[nodiscard]] virtual bool IsNetworkReachable() const = 0;
};

}  // namespace platform
