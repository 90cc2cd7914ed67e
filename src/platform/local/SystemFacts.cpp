/*
 * Answers questions about the Linux system it runs on and hands web addresses to the desktop's
 * opener. The version and locale lookups each pair a reader of the system with a parser that works
 * on plain text, so the parsers can be used without the real system. OpenInBrowser accepts only
 * what IsWebAddress passes, starts a child process and leaves waiting for it to a detached thread.
 * The functions share no state of their own.
 */
#include "platform/local/SystemFacts.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <spdlog/spdlog.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

// POSIX leaves this declaration to the program. It is passed on so that the opener gets the game's
// own environment.
extern char** environ;

namespace platform::SystemFacts {

namespace {

std::string Unquote(std::string_view value) {
    // The size test keeps a lone quote from counting as both ends. Only a matching pair is
    // removed, and escapes inside stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

}  // namespace

std::optional<std::string> OsReleaseVersion(std::string_view osRelease) {
    std::optional<std::string> version;
    std::optional<std::string> versionId;
    std::istringstream in{std::string(osRelease)};
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first equals sign, so further ones belong to the value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view key(line.data(), eq);
        const std::string value = Unquote(std::string_view(line).substr(eq + 1));
        // An empty entry counts as absent, so VERSION_ID="" does not hide a usable VERSION.
        if (value.empty()) continue;
        if (key == "VERSION_ID") versionId = value;
        if (key == "VERSION") version = value;
    }
    return versionId ? versionId : version;
}

std::string OsVersion() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        // A file that opens but names no version does not end the search; the next path is tried,
        // then the kernel.
        if (auto version = OsReleaseVersion(text.str())) return *version;
    }
    utsname name{};
    if (uname(&name) == 0) return name.release;
    return "unknown";
}

Locale ParseLocaleName(std::string_view name) {
    // Codeset and modifier are cut first, so "C.UTF-8" is recognised as "C" below. Without either,
    // find_first_of gives npos and the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    Locale locale;
    const auto underscore = name.find('_');
    locale.language = std::string(name.substr(0, underscore));
    // A name such as "de" has no underscore and leaves the country empty; "pt_br" gives "pt" and
    // "BR".
    if (underscore != std::string_view::npos) locale.country = std::string(name.substr(underscore + 1));
    // The cast matters: std::tolower and std::toupper are undefined for negative char values other
    // than EOF.
    for (char& c : locale.language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : locale.country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return locale;
}

Locale EnvironmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is not empty decides, even if it yields no language: LC_ALL=C
        // gives an empty locale although LANG may name one.
        if (value != nullptr && *value != '\0') return ParseLocaleName(value);
    }
    return {};
}

std::string LanguageName(std::string_view code) {
    // The size must match the number of entries. Spare slots would be blank pairs, and an empty
    // code would match them instead of giving "Unknown".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kNames = {{
        {"ar", "Arabic"},  {"de", "German"},  {"en", "English"},    {"es", "Spanish"},   {"fr", "French"},
        {"hi", "Hindi"},   {"id", "Indonesian"}, {"it", "Italian"}, {"ja", "Japanese"},  {"ko", "Korean"},
        {"nl", "Dutch"},   {"pl", "Polish"},  {"pt", "Portuguese"}, {"ru", "Russian"},   {"sv", "Swedish"},
        {"th", "Thai"},    {"tr", "Turkish"}, {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"zh", "Chinese"},
    }};
    for (const auto& [key, name] : kNames) {
        // An exact match on lower-case codes, the form ParseLocaleName produces.
        if (key == code) return std::string(name);
    }
    return "Unknown";
}

bool IsWebAddress(std::string_view url) {
    std::string_view rest;
    // The comparison is case-sensitive, so a scheme in capitals is refused. 8 and 7 are the
    // lengths of the two prefixes.
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    // Everything up to the path, query or fragment, so "host:8080/a?b" leaves "host:8080". A port
    // or user part without a host in front is refused below.
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.front() == '@' || host.front() == ':') return false;
    for (const char c : url) {
        // As a signed char, a non-ASCII byte would be negative and fail the next test; as unsigned
        // it passes. A NUL is refused too, as it would cut the argument short.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

bool OpenInBrowser(std::string_view url, std::string* error) {
    if (!IsWebAddress(url)) {
        if (error != nullptr) *error = "not an http or https address";
        return false;
    }
    // argv needs writable char pointers, so both strings are local copies that must live until the
    // spawn call returns. The null pointer ends the list.
    std::string program = "xdg-open";
    std::string argument(url);
    std::array<char*, 3> argv = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int started = posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so strerror gets this value and not errno.
    if (started != 0) {
        if (error != nullptr) *error = std::string("xdg-open could not be started: ") + std::strerror(started);
        return false;
    }
    // Reaps the opener; it exits non-zero when no browser could be started.
    std::thread([child] {
        int status = 0;
        if (waitpid(child, &status, 0) == child && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
            spdlog::warn("the system browser did not open the address (xdg-open exit status {})",
                         WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
    }).detach();
    return true;
}

}  // namespace platform::SystemFacts
