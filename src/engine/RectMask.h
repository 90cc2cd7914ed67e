#pragma once

#include "engine/Component.h"

namespace engine {

// Marks a node whose rectangle clips the drawing of its descendants (scroll viewports).
// The renderer honours it; hit testing ignores hits outside the rectangle too.
class RectMask : public Component {};

}  // namespace engine
