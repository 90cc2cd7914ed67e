#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Facts and services of a Linux desktop that need no window: the OS release, the
// locale from the environment, and opening an address in the system browser.
namespace SystemFacts {

// VERSION_ID of an os-release text ("12"), else its VERSION, else none.
[[nodiscard]] std::optional<std::string> OsReleaseVersion(std::string_view osRelease);
// The release of this system: /etc/os-release (or /usr/lib/os-release), else the
// kernel's release, else "unknown".
[[nodiscard]] std::string OsVersion();

// The language and country of a POSIX locale name ("de_DE.UTF-8@euro" gives "de" and
// "DE"; "C" and "POSIX" give neither).
struct Locale {
    std::string language;
    std::string country;
};
[[nodiscard]] Locale ParseLocaleName(std::string_view name);
// The locale the environment asks for: LC_ALL, else LC_MESSAGES, else LANG.
[[nodiscard]] Locale EnvironmentLocale();
// The English name of an ISO 639-1 language code ("ko" gives "Korean"); "Unknown" for
// codes not in the table.
[[nodiscard]] std::string LanguageName(std::string_view code);

// True for an absolute http or https address with a host and no spaces or control
// characters: the only addresses handed to the browser.
[[nodiscard]] bool IsWebAddress(std::string_view url);
// Starts the system browser (xdg-open, run directly, no shell) on a web address. False,
// with the reason in *error, when the address is refused or xdg-open cannot be started;
// a browser that fails later is logged from a background thread.
bool OpenInBrowser(std::string_view url, std::string* error);

}  // namespace SystemFacts

}  // namespace platform
