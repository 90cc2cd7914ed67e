#pragma once

#include "engine/InputSystem.h"
#include "engine/Math.h"

namespace platform::sdl {

// Where the portrait canvas sits on the drawing surface. The canvas is scaled so the
// whole 720x1280 reference fits (a phone canvas matched to the screen), and it grows in
// the other direction with the window's aspect, up to a limit; past it the sides (or top
// and bottom) are letterboxed. Canvas units: origin at the canvas centre, y up.
struct CanvasViewport {
    static constexpr engine::Vec2 kReference{720.0F, 1280.0F};
    // Widest and tallest canvas the layout is asked to fill (3:4 and 9:20.25).
    static constexpr float kMaxWidth = 960.0F;
    static constexpr float kMaxHeight = 1620.0F;

    int pixelWidth = 720;
    int pixelHeight = 1280;
    float pixelsPerUnit = 1.0F;
    engine::Vec2 canvasSize = kReference;
    // The canvas area in surface pixels (x, y from the top left); outside is letterbox.
    int areaX = 0;
    int areaY = 0;
    int areaWidth = 720;
    int areaHeight = 1280;

    // The viewport for a surface of that many pixels (at least 1x1).
    [[nodiscard]] static CanvasViewport Fit(int pixelWidth, int pixelHeight);
    // Canvas units to surface pixels (y down).
    [[nodiscard]] engine::Matrix2D CanvasToPixels() const;
    // The same mapping, the other way, for the input system.
    [[nodiscard]] engine::ScreenMapping ScreenMapping() const;
    friend bool operator==(const CanvasViewport&, const CanvasViewport&) = default;
};

}  // namespace platform::sdl
