#pragma once

#include "engine/Math.h"

// The display's safe area as the game uses it.
class ScreenSafeArea {
public:
    // The safe area of ScreenInfo (pixels, y from the bottom), adjusted: when it starts
    // above the bottom edge (y > 0), 13 pixels are added to y and 26 to the height.
    [[nodiscard]] static engine::Rect GetSafeArea();
};
