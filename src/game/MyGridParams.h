#pragma once

#include "engine/ComponentRegistry.h"
#include "engine/Math.h"

namespace engine {
class RecyclingView;
}

// The level map's grid layout: the recycling grid's own parameters (columns, cell size,
// spacing, padding, direction), nothing more. Read from the map template and laid onto
// the grid when the map wakes.
struct MyGridParams {
    int columns = 5;
    engine::Vec2 cellSize{112.0F, 112.0F};
    engine::Vec2 spacing{18.0F, 22.0F};
    float padding = 24.0F;
    bool vertical = true;

    void ApplyTo(engine::RecyclingView& grid) const;
    // Reads "columns", "cellSize", "spacing", "padding" and "vertical" where present.
    void Read(const engine::PropertyReader& reader);
};
