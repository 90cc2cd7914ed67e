#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/PointerEvents.h"

namespace engine {

class Image;
class Node;

// A horizontal value control over [minValue, maxValue]. Every change of the value, by
// code (SetValue) or by pointer (press or drag across the node's rectangle, left = min),
// raises onValueChanged with the new value; SetValueWithoutNotify does not. `fill`
// (its fillAmount) and `handle` (its x across the rectangle) show the value when set.
class Slider : public Component, public IPointerDownHandler, public IDragHandler {
public:
    float minValue = 0.0F;
    float maxValue = 1.0F;
    bool wholeNumbers = false;
    bool interactable = true;
    Image* fill = nullptr;
    Node* handle = nullptr;
    Event<float> onValueChanged{LocalEvent{}};

    [[nodiscard]] float value() const { return value_; }
    // Clamps (and rounds for wholeNumbers); raises onValueChanged when the value changes.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // The value as 0..1 of the range.
    [[nodiscard]] float normalizedValue() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

private:
    void Set(float value, bool notify);
    void FromPointer(const PointerEventData& e);
    void Show();
    float value_ = 0.0F;
};

}  // namespace engine
