/*
 * Answers the game's questions about the desktop it runs on and carries out its share and open
 * requests, through SDL and SystemFacts. Country and language name both come from one locale
 * lookup, repeated at each call; sharing and opening log a warning and return false on failure.
 */
#include "platform/sdl/SdlNativeBridge.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "platform/local/SystemFacts.h"

namespace platform::sdl {

SdlNativeBridge::SdlNativeBridge(std::function<void(const std::string&)> onShared)
    : onShared_(std::move(onShared)) {}

std::string SdlNativeBridge::OSVersion() const { return SystemFacts::OsVersion(); }

SdlNativeBridge::Locale SdlNativeBridge::PreferredLocale() const {
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        Locale first;
        // A country counts only beside a language. The environment later replaces the pair as a
        // whole, so the two sources do not mix.
        if (locales[0].language != nullptr) {
            first.language = locales[0].language;
            if (locales[0].country != nullptr) first.country = locales[0].country;
        }
        // The strings were copied into `first`, so the list can go before the emptiness test.
        SDL_free(locales);
        if (!first.language.empty()) return first;
    }
    const SystemFacts::Locale env = SystemFacts::EnvironmentLocale();
    return {env.language, env.country};
}

std::string SdlNativeBridge::UserLocaleCountryCode() const { return PreferredLocale().country; }

std::string SdlNativeBridge::SystemLanguageName() const {
    return SystemFacts::LanguageName(PreferredLocale().language);
}

bool SdlNativeBridge::ShareText(std::string_view text) {
    // A string_view need not end in a zero byte, which SDL's C string needs.
    const std::string copy(text);
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_SetClipboardText(copy.c_str()) != 0) {
        spdlog::warn("share: no clipboard ({}); nothing shared", SDL_WasInit(SDL_INIT_VIDEO) == 0
                                                                      ? "no video system"
                                                                      : SDL_GetError());
        return false;
    }
    // An empty std::function throws when called, hence the test.
    if (onShared_) onShared_(copy);
    return true;
}

bool SdlNativeBridge::OpenUrl(std::string_view url) {
    std::string error;
    if (SystemFacts::OpenInBrowser(url, &error)) return true;
    spdlog::warn("address \"{}\" not opened: {}", url, error);
    return false;
}

}  // namespace platform::sdl
