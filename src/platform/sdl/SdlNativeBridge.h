#pragma once

#include <functional>
#include <string>

#include "platform/NativeBridge.h"

namespace platform::sdl {

// The desktop's native bridge: the OS release from the system, the locale from SDL's
// preferred locales (else the environment), sharing by putting the text on the
// clipboard, addresses opened with the system browser. There is no social network app
// on a desktop. `onShared` runs after a successful share (the game shows a toast and
// counts it as the player leaving the app). Needs SDL's video system for the clipboard.
class SdlNativeBridge final : public NativeBridge {
public:
    explicit SdlNativeBridge(std::function<void(const std::string& text)> onShared);

    [[nodiscard]] std::string OSVersion() const override;
    [[nodiscard]] std::string UserLocaleCountryCode() const override;
    [[nodiscard]] std::string SystemLanguageName() const override;
    bool ShareText(std::string_view text) override;
    bool OpenUrl(std::string_view url) override;
    [[nodiscard]] bool IsPackageInstalled(std::string_view) const override { return false; }
    // House ads and the local services need no network; the score server's own
    // requests report their failures themselves.
    [[nodiscard]] bool IsNetworkReachable() const override { return true; }

private:
    struct Locale {
        std::string language;
        std::string country;
    };
    [[nodiscard]] Locale PreferredLocale() const;

    std::function<void(const std::string&)> onShared_;
};

}  // namespace platform::sdl
