/*
 * Checks how the choice between graphics hardware and software drawing follows from a video driver
 * name, a LIBGL_ALWAYS_SOFTWARE value, a device folder and a flag for whether that folder is
 * looked at. Files made in temporary folders stand in for device nodes, so the result does not
 * hang on the machine. The checks build on one folder as it fills, so their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/TempDir.h"
#include "platform/sdl/GpuProbe.h"

using platform::sdl::GpuProbe;

namespace {

void Touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path).put('\0');
}

TEST(GpuProbe, NoGraphicsDeviceMeansSoftwareWithoutTryingOpenGl) {
    platform::testing::TempDir dev;
    const std::string folder = dev.Path().string();
    GpuProbe none = GpuProbe::Decide("x11", nullptr, folder, true);
    EXPECT_FALSE(none.present);
    EXPECT_EQ(none.reason, "no graphics device in " + folder + "/dri");
    Touch(dev / "dri" / "by-path" / "ignored");  // only DRM nodes count
    EXPECT_FALSE(GpuProbe::Decide("x11", nullptr, folder, true).present);
    EXPECT_TRUE(GpuProbe::Decide("x11", nullptr, folder, false).present);  // other systems decide alone

    Touch(dev / "dri" / "renderD128");
    EXPECT_TRUE(GpuProbe::Decide("x11", nullptr, folder, true).present);
    EXPECT_TRUE(GpuProbe::Decide("wayland", "0", folder, true).present);
    EXPECT_FALSE(GpuProbe::Decide("x11", "1", folder, true).present);
    EXPECT_EQ(GpuProbe::Decide("x11", "true", folder, true).reason, "LIBGL_ALWAYS_SOFTWARE is set");
    // Refused although renderD128 is there by now: the driver name alone decides.
    EXPECT_FALSE(GpuProbe::Decide("offscreen", nullptr, folder, true).present);
    EXPECT_FALSE(GpuProbe::Decide("dummy", nullptr, folder, false).present);

    platform::testing::TempDir nvidia;
    Touch(nvidia / "nvidia0");
    EXPECT_TRUE(GpuProbe::Decide("x11", nullptr, nvidia.Path().string(), true).present);
}

}  // namespace
