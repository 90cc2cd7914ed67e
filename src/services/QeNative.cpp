/*
 * Forwards each request to the installed native bridge, looked up anew at every call, so a bridge
 * installed later is picked up. Without one, queries return a fallback value, while sharing and
 * opening an address log a warning and do nothing.
 */
#include "services/QeNative.h"

#include "engine/Log.h"
#include "platform/NativeBridge.h"
#include "services/PlatformServices.h"

namespace {

platform::NativeBridge* TheBridge() { return PlatformServices::Installed().native; }

}  // namespace

std::string QeNative::OSVersion() const {
    const platform::NativeBridge* bridge = TheBridge();
    return bridge != nullptr ? bridge->OSVersion() : std::string();
}

std::string QeNative::UserLocaleCountryCode() const {
    const platform::NativeBridge* bridge = TheBridge();
    return bridge != nullptr ? bridge->UserLocaleCountryCode() : std::string();
}

std::string QeNative::SystemLanguageName() const {
    const platform::NativeBridge* bridge = TheBridge();
    // Differs from the other queries, which return an empty string, so callers get a printable
    // name here.
    return bridge != nullptr ? bridge->SystemLanguageName() : std::string("Unknown");
}

void QeNative::ShareTextNative(std::string_view text) {
    platform::NativeBridge* bridge = TheBridge();
    if (bridge == nullptr) {
        engine::LogWarning("QeNative: no share service installed; nothing shared");
        return;
    }
    (void)bridge->ShareText(text);
}

bool QeNative::OpenUrl(std::string_view url) {
    platform::NativeBridge* bridge = TheBridge();
    if (bridge == nullptr) {
        engine::LogWarning("QeNative: no browser service installed; \"{}\" not opened", url);
        return false;
    }
    return bridge->OpenUrl(url);
}

// Needs no instance, as the bridge comes from PlatformServices; a missing bridge reads as not
// installed.
bool QeNative::IsFacebookAppInstalled() {
    const platform::NativeBridge* bridge = TheBridge();
    return bridge != nullptr && bridge->IsPackageInstalled(kDefaultSocialAppPackage);
}

// Only builds the text; the caller passes it to ShareTextNative. An empty link leaves the lead
// followed by a bare line break.
std::string QeNative::ShareMessage(std::string_view shareLink) {
    std::string text(kShareTextLead);
    text += '\n';
    text += shareLink;
    return text;
}
