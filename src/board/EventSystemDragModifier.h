#pragma once

#include "engine/ComponentRegistry.h"
#include "engine/EventSystem.h"

// Sets the pointer drag threshold of the input event system on the same node from a
// physical distance: pixels = dragThresholdCM * screen DPI / 2.54, truncated toward zero.
// The screen's DPI comes from ScreenInfo (0 when the device reports none: threshold 0).
class EventSystemDragModifier : public engine::Component {
public:
    static constexpr float inchToCm = 2.54F;

    float dragThresholdCM = 0.5F;
    engine::EventSystem* eventSystem = nullptr;

    // The threshold in pixels for a distance in centimetres at `dpi`.
    [[nodiscard]] static int ThresholdPixels(float centimetres, float dpi);

    static void Apply(EventSystemDragModifier& modifier, const engine::PropertyReader& reader);

protected:
    void Awake() override;
};
