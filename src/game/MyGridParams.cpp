/*
 * Carries grid settings in two steps: Read fills the fields, leaving defaults for absent
 * properties, and ApplyTo then copies all five onto a grid.
 */
#include "game/MyGridParams.h"

#include "engine/RecyclingView.h"

void MyGridParams::ApplyTo(engine::RecyclingView& grid) const {
    grid.columns = columns;
    grid.cellSize = cellSize;
    grid.spacing = spacing;
    grid.padding = padding;
    grid.vertical = vertical;
}

void MyGridParams::Read(const engine::PropertyReader& reader) {
    reader.Get("columns", columns);
    reader.Get("cellSize", cellSize);
    reader.Get("spacing", spacing);
    reader.Get("padding", padding);
    reader.Get("vertical", vertical);
}
