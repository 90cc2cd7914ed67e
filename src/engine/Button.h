#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/PointerEvents.h"

namespace engine {

// A clickable control: a click (press and release over the same button) raises onClick
// while the button is interactable and no CanvasGroup above says not interactable.
// Needs a raycast target (an Image) on its node or below to be hit.
class Button : public Component, public IPointerClickHandler {
public:
    bool interactable = true;
    // The name of the screen action the button runs ("OnClickNextStage"), bound by the
    // screen controller; the headless driver finds buttons by it too. Empty: none.
    std::string action;
    Event<> onClick{LocalEvent{}};

    // True when interactable here and in every CanvasGroup above.
    [[nodiscard]] bool IsInteractable() const;
    // Raises onClick as a click would (when interactable).
    void Click();
    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace engine
