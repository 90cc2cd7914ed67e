/*
 * Fits the node's anchors to the safe area once, at Start, as fractions of the screen size.
 */
#include "shell/QeSafeAreaUI.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "shell/ScreenInfo.h"
#include "shell/ScreenSafeArea.h"

void QeSafeAreaUI::Start() {
    const engine::Rect area = ScreenSafeArea::GetSafeArea();
    if (area.y == 0.0F) return;
    const float w = ScreenInfo::width;
    const float h = ScreenInfo::height;
    // Both sizes are divisors below.
    if (w <= 0.0F || h <= 0.0F) {
        engine::LogWarning("QeSafeAreaUI: screen size {}x{} unknown; {} left as it is", w, h, node()->Path());
        return;
    }
    // On a height of 2000, y 100 and height 1800 give anchors 0.05 and 0.95.
    node()->SetAnchorMin({area.x / w, area.y / h});
    node()->SetAnchorMax({(area.x + area.width) / w, (area.y + area.height) / h});
}
