#include "shell/ScreenSafeArea.h"

#include "shell/ScreenInfo.h"

namespace {

// A bottom inset (a home indicator) leaves a little room under the panel and the panel a
// little taller.
constexpr float kBottomLift = 13.0F;
constexpr float kExtraHeight = 26.0F;

}  // namespace

engine::Rect ScreenSafeArea::GetSafeArea() {
    engine::Rect area = ScreenInfo::safeArea;
    if (area.y > 0.0F) {
        area.y += kBottomLift;
        area.height += kExtraHeight;
    }
    return area;
}
