// Fitting a panel to the display's safe area.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "shell/QeSafeAreaUI.h"
#include "shell/ScreenInfo.h"
#include "shell/ScreenSafeArea.h"
#include "support/HeadlessWorld.h"

namespace {

// ScreenInfo's fields are static and outlive a test, so the destructor puts back the full 720x1280
// screen even when a check throws or returns early. Declared ahead of the world in the loop, it
// runs after that world is gone.
struct ScreenGuard {
    ~ScreenGuard() {
        ScreenInfo::width = 720.0F;
        ScreenInfo::height = 1280.0F;
        ScreenInfo::safeArea = {0.0F, 0.0F, 720.0F, 1280.0F};
    }
};

TEST(QeSafeAreaUI, FitsThePanelOnlyWhenTheSafeAreaStartsAboveTheBottom) {
    struct Case {
        const char* name;
        engine::Rect safe;
        engine::Rect adjusted;
        bool changed;
    };
    // 1080x2340 pixels; a notch on top only, then a 48-pixel bottom inset too.
    const Case cases[] = {
        {"no bottom inset", {0, 0, 1080, 2210}, {0, 0, 1080, 2210}, false},
        {"bottom inset 48", {0, 48, 1080, 2162}, {0, 61, 1080, 2188}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenGuard guard;
        testsupport::HeadlessWorld game;
        ScreenInfo::width = 1080.0F;
        ScreenInfo::height = 2340.0F;
        ScreenInfo::safeArea = c.safe;
        // Checks the adjusted rectangle by itself first, so a wrong placement below can be told
        // from a wrong adjustment.
        EXPECT_EQ(ScreenSafeArea::GetSafeArea(), c.adjusted);

        engine::Node* canvas = game.world.CreateNode("Canvas");
        // The canvas is as large as the screen in pixels, so one canvas unit is one pixel in the
        // checks.
        canvas->SetSizeDelta({1080.0F, 2340.0F});
        engine::Node* panel = canvas->CreateChild("panelSafe");
        panel->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
        panel->SetSizeDelta({0.0F, 0.0F});
        panel->AddComponent<QeSafeAreaUI>();
        game.world.RunFrames(1);
        const engine::Rect placed = panel->RectInParent();
        // The canvas bottom lies at -2340 / 2 = -1170, so a bottom edge 61 pixels up has y =
        // -1109.
        if (c.changed) {
            // In the canvas (origin at its centre): the bottom edge 61 pixels up, 26 taller.
            EXPECT_NEAR(placed.y + 1170.0F, 61.0F, 0.01F);
            EXPECT_NEAR(placed.height, 2162.0F + 26.0F, 0.01F);
            EXPECT_NEAR(placed.width, 1080.0F, 0.01F);
        } else {
            // The notch takes 130 pixels off the top, yet the panel must keep its full stretch.
            EXPECT_EQ(panel->anchorMin(), (engine::Vec2{0.0F, 0.0F}));
            EXPECT_EQ(panel->anchorMax(), (engine::Vec2{1.0F, 1.0F}));
        }
    }
}

}  // namespace
