#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A picture drawn over its node's rectangle: a sprite by resource entry name
// ("Sprites/cell_body"; empty draws a plain rectangle of `color`) tinted by `color`.
// With raycastTarget it is a hit target for pointer input over its rectangle.
// Filled images draw only `fillAmount` (0..1) of the sprite along `fillMethod`.
class Image : public Component {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    std::string sprite;
    Color color = Color::White();
    bool raycastTarget = true;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.0F;
    bool preserveAspect = false;
};

}  // namespace engine
