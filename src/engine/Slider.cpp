/*
 * Keeps a number within a range and displays it. Values from code and from the pointer both end in
 * Set, which settles the value, refreshes the visuals through Show and then, if asked, raises the
 * event.
 */
#include "engine/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/Image.h"
#include "engine/Node.h"

namespace engine {

float Slider::normalizedValue() const {
    return maxValue > minValue ? (value_ - minValue) / (maxValue - minValue) : 0.0F;
}

void Slider::SetValue(float value) { Set(value, true); }

void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

void Slider::Set(float value, bool notify) {
    float v = std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) {
        v = std::round(v);
    }
    // Compared after rounding, so with wholeNumbers a drag from 3.1 to 3.4 raises nothing. Show
    // still runs, as the range may have changed.
    if (v == value_) {
        Show();
        return;
    }
    value_ = v;
    Show();
    if (notify) {
        onValueChanged.Invoke(value_);
    }
}

void Slider::Show() {
    const float t = normalizedValue();
    if (fill != nullptr) {
        fill->fillAmount = t;
    }
    if (handle != nullptr && node() != nullptr) {
        const Rect r = node()->rect();
        Vec3 p = handle->localPosition();
        p.x = r.x + r.width * t;
        handle->SetLocalPosition(p);
    }
}

void Slider::FromPointer(const PointerEventData& e) {
    if (!interactable || node() == nullptr) {
        return;
    }
    const Rect r = node()->rect();
    if (r.width <= 0.0F) {
        return;
    }
    const Vec2 local = node()->InverseTransformPoint(e.canvasPosition);
    // In a rectangle starting at -50 and 200 wide, a local x of 100 gives 0.75, or 7.5 on a 0 to
    // 10 range.
    const float t = std::clamp((local.x - r.x) / r.width, 0.0F, 1.0F);
    SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::OnPointerDown(PointerEventData& e) { FromPointer(e); }

void Slider::OnDrag(PointerEventData& e) { FromPointer(e); }

}  // namespace engine
