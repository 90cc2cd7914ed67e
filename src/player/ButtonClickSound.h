#pragma once

#include "engine/Component.h"
#include "engine/PointerEvents.h"

// The click sound of a control: on every pointer click it plays the button effect when
// its node has no Button or the Button component is enabled (an enabled button that is
// not interactable, such as a locked level, still clicks).
class ButtonClickSound : public engine::Component, public engine::IPointerClickHandler {
public:
    void OnPointerClick(engine::PointerEventData& e) override;
};
