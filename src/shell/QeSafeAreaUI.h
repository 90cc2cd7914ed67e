#pragma once

#include "engine/Component.h"

// Fits the panel it sits on to the display's safe area when it starts: with a bottom
// inset the panel's anchors become the adjusted safe area (ScreenSafeArea) as fractions
// of the screen; without one (adjusted y = 0) the panel is left as it is, whatever the
// other edges.
class QeSafeAreaUI : public engine::Component {
protected:
    void Start() override;
};
