/*
 * Turns a physical drag distance into the event system's pixel threshold once, on waking.
 */
#include "board/EventSystemDragModifier.h"

#include <cmath>
#include <limits>

#include "engine/Node.h"
#include "shell/ScreenInfo.h"

int EventSystemDragModifier::ThresholdPixels(float centimetres, float dpi) {
    const float pixels = centimetres * dpi / inchToCm;
    // Written as a negated test so that NaN gives 0 too. At 160 dpi, 0.5 cm is about 31.5 pixels,
    // which becomes 31.
    if (!(pixels > 0.0F)) {
        return 0;
    }
    // Capped first, since converting an out-of-range float to int is undefined.
    if (pixels >= static_cast<float>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(pixels);
}

void EventSystemDragModifier::Awake() {
    eventSystem = GetComponent<engine::EventSystem>();
    if (eventSystem != nullptr) {
        eventSystem->pixelDragThreshold = ThresholdPixels(dragThresholdCM, ScreenInfo::dpi);
    }
}

void EventSystemDragModifier::Apply(EventSystemDragModifier& modifier, const engine::PropertyReader& reader) {
    reader.Get("dragThresholdCM", modifier.dragThresholdCM);
}
