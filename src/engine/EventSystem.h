#pragma once

#include "engine/Component.h"

namespace engine {

// Settings of pointer input. The input system uses the first active EventSystem in the
// world; without one the threshold is the default.
class EventSystem : public Component {
public:
    static constexpr int kDefaultDragThreshold = 10;
    // A pressed pointer must move further than this many screen pixels from the press
    // before a drag begins.
    int pixelDragThreshold = kDefaultDragThreshold;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
