#pragma once

#include <string>
#include <string_view>

#include "shell/QeSingleton.h"

// The game's way to the operating system's facts and services: the OS version, the
// locale's country, the share service, opening an address and whether the social
// network's own app is installed. Everything is read fresh at every call. Callers that
// take the player out of the app set the ad policy's protection flag first.
class QeNative : public QeSingleton<QeNative> {
public:
    static constexpr std::string_view kClassName = "QeNative";
    static constexpr std::string_view kShareTextLead = "Play 'Quillmere' with me!";

    // Deployment settings.
    static constexpr std::string_view kDefaultShareLink = "https://quillmere.example/play";
    static constexpr std::string_view kDefaultSocialAppPackage = "com.facebook.katana";

    // The OS's release version; empty when no bridge is installed.
    [[nodiscard]] std::string OSVersion() const;
    // The default locale's country code, empty when it has none.
    [[nodiscard]] std::string UserLocaleCountryCode() const;
    // The system language's English name ("English"); "Unknown" when not known.
    [[nodiscard]] std::string SystemLanguageName() const;
    // Opens the system share service with `text`; returns at once.
    void ShareTextNative(std::string_view text);
    // Opens an http or https address in the system browser; false when refused.
    bool OpenUrl(std::string_view url);
    // True when the social network's own app is installed.
    [[nodiscard]] static bool IsFacebookAppInstalled();

    // "Play 'Quillmere' with me!", a line break, then the share link.
    [[nodiscard]] static std::string ShareMessage(std::string_view shareLink = kDefaultShareLink);
};
