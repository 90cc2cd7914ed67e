#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A picture drawn over its node's rectangle: a sprite by resource entry name
// ("Sprites/cell_body"; empty draws a plain rectangle of `color`) tinted by `color`.
// With raycastTarget it is a hit target for pointer input over its rectangle.
// Filled images draw only `fillAmount` (0..1) of the sprite along `fillMethod`.
// Sliced images are drawn as nine pieces: `sliceBorder` (in the sprite's own pixels)
// marks corners that keep their size (`sliceScale` canvas units per sprite pixel), edges
// that stretch along one axis and a middle that stretches both ways (left out without
// `fillCenter`). Corners shrink together when the rectangle is smaller than two of them.
// A sliced image without a border is drawn like a simple one.
// In a template the image's own type is "imageType" ("Simple", "Sliced", "Filled"; the
// component object's "type" names the class), with "fillMethod" ("Horizontal",
// "Vertical", "Radial360"), "fillAmount", "sliceBorder" [left, bottom, right, top],
// "sliceScale" and "fillCenter" beside it.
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
    struct SliceBorder {
        float left = 0.0F;
        float bottom = 0.0F;
        float right = 0.0F;
        float top = 0.0F;
    };
    SliceBorder sliceBorder;
    float sliceScale = 1.0F;
    bool fillCenter = true;
};

}  // namespace engine
