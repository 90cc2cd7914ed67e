#pragma once

#include "engine/Component.h"

namespace engine {

// Opacity of a whole subtree: drawn alpha is multiplied by every CanvasGroup above.
// With blocksRaycasts false nothing in the subtree is hit by pointer input;
// interactable false makes buttons below refuse clicks.
class CanvasGroup : public Component {
public:
    float alpha = 1.0F;
    bool blocksRaycasts = true;
    bool interactable = true;
};

}  // namespace engine
