/*
 * Picks the folders for player data and game assets by trying candidates in a fixed order. The
 * data paths come from the environment or the password database and are not checked for existence,
 * whereas an asset candidate counts only if it is a directory now.
 */
#include "platform/files/DataPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// An empty variable counts as unset, so callers move on to their next source.
std::optional<std::filesystem::path> EnvPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

bool IsDirectory(const std::filesystem::path& path) {
    // With the error_code overload a missing or unreadable path answers false instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::optional<std::filesystem::path> HomeDir() {
    if (auto home = EnvPath("HOME"); home && home->is_absolute()) {
        return home;
    }
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r can return 0 and still find no entry, hence the null check. The strings of the
    // entry live in `buffer`, so the folder is copied into a path before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path DefaultUserDataDir() {
    // Relative values of XDG_DATA_HOME are invalid and must be ignored.
    if (auto xdg = EnvPath("XDG_DATA_HOME"); xdg && xdg->is_absolute()) {
        return *xdg / "quillmere";
    }
    if (auto home = HomeDir()) {
        return *home / ".local" / "share" / "quillmere";
    }
    return std::filesystem::path("quillmere-data");
}

std::filesystem::path DefaultPreferencesPath() { return DefaultUserDataDir() / "prefs.db"; }

std::optional<std::filesystem::path> FindAssetsRoot() {
    if (auto dir = EnvPath("QM_ASSETS_DIR"); dir && IsDirectory(*dir)) {
        return dir;
    }
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For /opt/game/bin/run this tries /opt/game/bin, /opt/game, /opt and then /, so the
        // nearest match wins.
        for (std::filesystem::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (IsDirectory(dir / "assets" / "Resources")) {
                return dir / "assets" / "Resources";
            }
            if (IsDirectory(dir / "share" / "quillmere" / "Resources")) {
                return dir / "share" / "quillmere" / "Resources";
            }
            // The root folder is its own parent; without this break the loop would never end.
            if (dir == dir.parent_path()) {
                break;
            }
        }
    }
    if (auto source = EnvPath("QM_SOURCE_DIR"); source && IsDirectory(*source / "assets" / "Resources")) {
        return *source / "assets" / "Resources";
    }
#ifdef QM_BUILT_FROM_SOURCE_DIR
    std::filesystem::path built = std::filesystem::path(QM_BUILT_FROM_SOURCE_DIR) / "assets" / "Resources";
    if (IsDirectory(built)) {
        return built;
    }
#endif
    return std::nullopt;
}

}  // namespace platform
