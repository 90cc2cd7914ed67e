#pragma once

#include <string>
#include <string_view>

namespace platform::sdl {

// Whether drawing could run on a graphics processor, decided without loading any
// OpenGL driver (loading one to find that it draws on the CPU, as Mesa's llvmpipe does
// under Xvfb or in a container, costs some 65 MiB and 100 ms for nothing).
struct GpuProbe {
    bool present = true;
    std::string reason;  // why there is none (for the log), empty when present

    // SDL's video must be started. On Linux: no GPU without a graphics device the process
    // can open (/dev/dri render or card nodes, /dev/nvidia0), under SDL's offscreen or
    // dummy video drivers, or when LIBGL_ALWAYS_SOFTWARE asks for software drawing.
    // Elsewhere the system's renderer is trusted.
    [[nodiscard]] static GpuProbe Detect();
    // The decision from its inputs (tests): the video driver, LIBGL_ALWAYS_SOFTWARE (null
    // when unset) and the device folder (Linux: "/dev").
    [[nodiscard]] static GpuProbe Decide(std::string_view videoDriver, const char* libGlAlwaysSoftware,
                                         const std::string& deviceFolder, bool onLinux);
};

}  // namespace platform::sdl
