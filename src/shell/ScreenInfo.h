#pragma once

// Facts about the device's screen that the game reads. The platform layer sets them at
// start-up; headless runs keep the defaults.
struct ScreenInfo {
    // Dots per inch; 0 when the device reports none.
    static inline float dpi = 0.0F;
};
