/*
 * Detect gathers the inputs from SDL and the environment, and Decide tests them in order, where
 * the first reason against a GPU wins. The device folder is looked at last, and only on Linux.
 */
#include "platform/sdl/GpuProbe.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform::sdl {
namespace {

// Checks permissions only; the device is not opened.
bool CanOpen(const std::filesystem::path& device) { return ::access(device.c_str(), R_OK | W_OK) == 0; }

// A DRM node (renderD128, card0) or the NVIDIA driver's device the process may use.
bool HasGraphicsDevice(const std::string& deviceFolder) {
    const std::filesystem::path root(deviceFolder);
    std::error_code error;
    // With an error_code, a missing dri folder gives an empty loop, and nvidia0 is still tried.
    for (const auto& entry : std::filesystem::directory_iterator(root / "dri", error)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test; a node without access does not end the search.
        if ((name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) && CanOpen(entry.path()))
            return true;
    }
    return CanOpen(root / "nvidia0");
}

}  // namespace

GpuProbe GpuProbe::Decide(std::string_view videoDriver, const char* libGlAlwaysSoftware,
                          const std::string& deviceFolder, bool onLinux) {
    if (videoDriver == "offscreen" || videoDriver == "dummy") {
        return {false, "the " + std::string(videoDriver) + " video driver has no graphics device"};
    }
    // Unset, empty and "0" leave the choice to the device check; any other value, even "false",
    // means software.
    if (libGlAlwaysSoftware != nullptr && *libGlAlwaysSoftware != '\0' &&
        std::string_view(libGlAlwaysSoftware) != "0") {
        return {false, "LIBGL_ALWAYS_SOFTWARE is set"};
    }
    if (onLinux && !HasGraphicsDevice(deviceFolder)) {
        return {false, "no graphics device in " + deviceFolder + "/dri"};
    }
    return {true, {}};
}

GpuProbe GpuProbe::Detect() {
    const char* driver = SDL_GetCurrentVideoDriver();
#ifdef __linux__
    constexpr bool kLinux = true;
#else
    constexpr bool kLinux = false;
#endif
    // SDL returns null before video is started, and a string_view must not be built from null.
    return Decide(driver != nullptr ? driver : "", std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev", kLinux);
}

}  // namespace platform::sdl
