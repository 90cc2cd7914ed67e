// A popup's pictures are rasterised before it opens: while the screen is still (the
// popups it can open next are warmed) or, for one not warmed, when it is built. Neither
// the press nor the opening and closing frames rasterise anything, at 1x and 2x.
#include <gtest/gtest.h>

#include <memory>

#include "OffscreenCanvas.h"
#include "engine/World.h"
#include "game/Door.h"
#include "game/GameScene.h"
#include "game/popups/ShopPopup.h"
#include "platform/sdl/SceneRenderer.h"
#include "player/PrefKeys.h"
#include "player/SettingPopup.h"
#include "services/SplashScene.h"
#include "shell/PrefabPool.h"
#include "shell/QePopup.h"
#include "support/HeadlessWorld.h"

namespace {

using platform::sdl::CanvasViewport;
using platform::sdl::SceneRenderer;

// The game scene on the closed door, drawn by the software renderer every frame.
class DrawnScene {
public:
    explicit DrawnScene(int scale) : canvas_(720 * scale, 1280 * scale) {
        renderer_ = std::make_unique<SceneRenderer>(canvas_.renderer(), game_.resources);
        renderer_->SetViewport(CanvasViewport::Fit(720 * scale, 1280 * scale));
        renderer_->software = true;
        game_.world.pictures = renderer_.get();
        game_.world.LoadScene(SplashScene::kGameSceneEntry);
        Frames(30);  // the door's own pictures
    }
    ~DrawnScene() { game_.world.pictures = nullptr; }
    DrawnScene(const DrawnScene&) = delete;
    DrawnScene& operator=(const DrawnScene&) = delete;

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            game_.world.RunFrames(1);
            renderer_->Draw(game_.world);
        }
    }
    [[nodiscard]] std::size_t rasterisations() const { return renderer_->atlas().rasterisations(); }
    [[nodiscard]] GameScene& scene() const { return *GameScene::Instance; }
    [[nodiscard]] platform::MemoryPreferenceStore& prefs() { return game_.prefs; }

private:
    testsupport::HeadlessWorld game_;
    OffscreenCanvas canvas_;
    std::unique_ptr<SceneRenderer> renderer_;
};

}  // namespace

TEST(PopupPictures, AWarmedPopupOpensAndClosesWithoutRasterising) {
    for (int scale : {1, 2}) {
        DrawnScene drawn(scale);
        ASSERT_NE(GameScene::Instance, nullptr);
        drawn.Frames(60);  // the door stands still: its exit popup is warmed
        const std::size_t before = drawn.rasterisations();
        drawn.scene().OnBackKey();  // the exit popup
        drawn.Frames(30);
        ASSERT_EQ(QePopup::GetPopupCount(), 1);
        EXPECT_EQ(drawn.rasterisations(), before) << "opening at " << scale << "x";
        drawn.scene().OnBackKey();  // its exit clip
        drawn.Frames(30);
        EXPECT_EQ(QePopup::GetPopupCount(), 0);
        EXPECT_EQ(drawn.rasterisations(), before) << "closing at " << scale << "x";
    }
}

TEST(PopupPictures, APopupNotWarmedIsPreparedWhenBuiltAndItsFramesRasteriseNothing) {
    for (int scale : {1, 2}) {
        DrawnScene drawn(scale);
        // Pressed at once, before the screen has stood still: the hint popup is not warmed here.
        const std::size_t before = drawn.rasterisations();
        drawn.scene().OnClickShop();
        const std::size_t built = drawn.rasterisations();
        EXPECT_GT(built, before) << "prepared when built";
        drawn.Frames(30);
        ASSERT_EQ(QePopup::GetPopupCount(), 1);
        EXPECT_EQ(drawn.rasterisations(), built) << "opening at " << scale << "x";
        drawn.scene().OnBackKey();  // "Shop Close"
        drawn.Frames(30);
        EXPECT_EQ(QePopup::GetPopupCount(), 0);
        EXPECT_EQ(drawn.rasterisations(), built) << "closing at " << scale << "x";
    }
}

// The settings popup shows the player's avatar, not its template's picture: the warmed
// pictures are those of the avatar it will show, on a fresh profile (drawn at start-up),
// with one stored, and with one out of range (drawn again when warmed).
TEST(PopupPictures, AWarmedSettingsPopupShowsItsWarmedAvatarAndRasterisesNothing) {
    constexpr int kUntouched = -1;
    for (int stored : {kUntouched, 17, 99}) {
        for (int scale : {1, 2}) {
            DrawnScene drawn(scale);
            ASSERT_NE(Door::Instance, nullptr);
            if (stored != kUntouched) drawn.prefs().SetInt(PrefKeys::Avatar, stored);
            Door::Instance->DoorOpen();
            drawn.Frames(240);  // the map shows and stands still: the settings popup is warmed
            const int avatar = drawn.prefs().GetInt(PrefKeys::Avatar, PrefKeys::AvatarDefault);
            EXPECT_GE(avatar, PrefKeys::AvatarMin) << "stored " << stored;
            EXPECT_LE(avatar, PrefKeys::AvatarMax) << "stored " << stored;
            if (stored == 17) {
                EXPECT_EQ(avatar, 17);
            }
            const std::size_t before = drawn.rasterisations();
            drawn.scene().OnClickSettings();
            drawn.Frames(30);
            ASSERT_EQ(QePopup::GetPopupCount(), 1);
            const auto* settings = dynamic_cast<const SettingPopup*>(QePopup::listPopup().back());
            ASSERT_NE(settings, nullptr);
            ASSERT_NE(settings->imgAvatar, nullptr);
            EXPECT_EQ(settings->imgAvatar->sprite, "Avatar/" + std::to_string(avatar)) << "stored " << stored;
            EXPECT_EQ(drawn.rasterisations(), before) << "opening at " << scale << "x, stored " << stored;
            drawn.scene().OnBackKey();  // its exit clip
            drawn.Frames(30);
            EXPECT_EQ(QePopup::GetPopupCount(), 0);
            EXPECT_EQ(drawn.rasterisations(), before) << "closing at " << scale << "x, stored " << stored;
        }
    }
}
