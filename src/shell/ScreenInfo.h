#pragma once

#include "engine/Math.h"

// Facts about the device's screen that the game reads. The platform layer sets them at
// start-up (and when the drawing surface changes size); headless runs keep the defaults.
struct ScreenInfo {
    // Dots per inch; 0 when the device reports none.
    static inline float dpi = 0.0F;
    // The screen in pixels.
    static inline float width = 720.0F;
    static inline float height = 1280.0F;
    // The part of the screen free of notches and system bars, in pixels, y counted from
    // the bottom. A desktop window is all safe area.
    static inline engine::Rect safeArea{0.0F, 0.0F, 720.0F, 1280.0F};
    // The size of the canvas the screen shows, in canvas units: full-screen layers that
    // are roots of their own (the busy indicator) take this size.
    static inline engine::Vec2 canvasSize{720.0F, 1280.0F};
};
