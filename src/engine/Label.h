#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// Text drawn in its node's rectangle. `text` may hold the markup <color=#rrggbb>..</color>
// and <size=N>..</size> (drawn by the renderer; player-supplied text must be escaped before it is put here).
class Label : public Component {
public:
    enum class Align { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

    std::string text;
    std::string font;  // resource entry of the font; empty: the default font
    float fontSize = 32.0F;
    Color color = Color::White();
    Align alignment = Align::Center;
    bool wrap = true;
    bool richText = true;
    bool raycastTarget = false;

    void SetText(std::string value) { text = std::move(value); }
};

}  // namespace engine
