// A popup's pictures are rasterised and its texts laid out before it opens: while the
// screen is still (the popups it can open next are warmed) or, for one not warmed, when it
// is built. Neither the press nor the opening and closing frames rasterise anything or
// lay out a text, at 1x and 2x; at rest its labels are drawn from blocks laid out at
// exactly their drawn size. Nothing is warmed while a pointer is held.
#include <gtest/gtest.h>

#include <memory>

#include "OffscreenCanvas.h"
#include "board/Board.h"
#include "board/Cell.h"
#include "engine/Animator.h"
#include "engine/InputSystem.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "game/BoardWarmer.h"
#include "game/Door.h"
#include "game/GameScene.h"
#include "game/popups/PopupWarmer.h"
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
using platform::sdl::TextLook;

// The game scene on the closed door, drawn by the software renderer every frame.
class DrawnScene {
public:
    explicit DrawnScene(int scale) : canvas_(720 * scale, 1280 * scale) {
        renderer_ = std::make_unique<SceneRenderer>(canvas_.renderer(), game_.resources);
        renderer_->SetViewport(CanvasViewport::Fit(720 * scale, 1280 * scale));
        renderer_->software = true;
        game_.world.pictures = renderer_.get();
        game_.world.LoadScene(SplashScene::kGameSceneEntry);
        // The boards' warmer takes the still frames the popups leave: held here, so every
        // picture counted is a popup's.
        GameScene::Instance->node()->GetComponent<BoardWarmer>()->SetEnabled(false);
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
    [[nodiscard]] std::uint64_t textLayouts() const { return renderer_->text().renderCount(); }
    // True when every shown label under `root` has its block at exactly the size it is
    // drawn at cached (so the frame drew that block, not a scaled one); `why` names one
    // that has not.
    [[nodiscard]] bool LabelsDrawnExact(const engine::Node& root, std::string& why) {
        if (!root.activeInHierarchy()) return true;
        if (const auto* label = root.GetComponent<engine::Label>(); label != nullptr && !label->text.empty()) {
            const float scale = renderer_->viewport().CanvasToPixels().ApplyVector(
                                        root.WorldMatrix().ApplyVector({1.0F, 0.0F})).Length();
            TextLook look;
            look.text = label->text;
            look.font = label->font;
            look.fontSize = label->fontSize;
            look.color = label->color;
            look.boxWidth = label->wrap ? root.rect().width : 0.0F;
            look.align = static_cast<int>(label->alignment) % 3;
            look.richText = label->richText;
            if (!renderer_->text().Holds(look.At(scale))) {
                why = root.name() + " \"" + label->text + "\"";
                return false;
            }
        }
        for (const engine::Node* child : root.children()) {
            if (!LabelsDrawnExact(*child, why)) return false;
        }
        return true;
    }
    [[nodiscard]] PopupWarmer& warmer() const { return *GameScene::Instance->node()->GetComponent<PopupWarmer>(); }
    [[nodiscard]] engine::World& world() { return game_.world; }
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
        const std::uint64_t texts = drawn.textLayouts();
        drawn.scene().OnBackKey();  // the exit popup
        drawn.Frames(30);
        ASSERT_EQ(QePopup::GetPopupCount(), 1);
        EXPECT_EQ(drawn.rasterisations(), before) << "opening at " << scale << "x";
        EXPECT_EQ(drawn.textLayouts(), texts) << "opening at " << scale << "x";
        std::string why;
        EXPECT_TRUE(drawn.LabelsDrawnExact(*QePopup::listPopup().back()->node(), why)) << why << " at " << scale << "x";
        drawn.scene().OnBackKey();  // its exit clip
        drawn.Frames(30);
        EXPECT_EQ(QePopup::GetPopupCount(), 0);
        EXPECT_EQ(drawn.rasterisations(), before) << "closing at " << scale << "x";
        EXPECT_EQ(drawn.textLayouts(), texts) << "closing at " << scale << "x";
        // Opened again later: its texts are still held.
        drawn.Frames(200);
        drawn.scene().OnBackKey();
        drawn.Frames(30);
        EXPECT_EQ(drawn.textLayouts(), texts) << "opening again at " << scale << "x";
    }
}

TEST(PopupPictures, APopupNotWarmedIsPreparedWhenBuiltAndItsFramesRasteriseNothing) {
    for (int scale : {1, 2}) {
        DrawnScene drawn(scale);
        // Pressed at once, before the screen has stood still: the hint popup is not warmed here.
        const std::size_t before = drawn.rasterisations();
        const std::uint64_t textsBefore = drawn.textLayouts();
        drawn.scene().OnClickShop();
        const std::size_t built = drawn.rasterisations();
        const std::uint64_t texts = drawn.textLayouts();
        EXPECT_GT(built, before) << "prepared when built";
        EXPECT_GT(texts, textsBefore) << "texts laid out when built";
        drawn.Frames(30);
        ASSERT_EQ(QePopup::GetPopupCount(), 1);
        EXPECT_EQ(drawn.rasterisations(), built) << "opening at " << scale << "x";
        EXPECT_EQ(drawn.textLayouts(), texts) << "opening at " << scale << "x";
        std::string why;
        EXPECT_TRUE(drawn.LabelsDrawnExact(*QePopup::listPopup().back()->node(), why)) << why << " at " << scale << "x";
        drawn.scene().OnBackKey();  // "Shop Close"
        drawn.Frames(30);
        EXPECT_EQ(QePopup::GetPopupCount(), 0);
        EXPECT_EQ(drawn.rasterisations(), built) << "closing at " << scale << "x";
        EXPECT_EQ(drawn.textLayouts(), texts) << "closing at " << scale << "x";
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
            const std::uint64_t texts = drawn.textLayouts();
            drawn.scene().OnClickSettings();
            drawn.Frames(30);
            ASSERT_EQ(QePopup::GetPopupCount(), 1);
            const auto* settings = dynamic_cast<const SettingPopup*>(QePopup::listPopup().back());
            ASSERT_NE(settings, nullptr);
            ASSERT_NE(settings->imgAvatar, nullptr);
            EXPECT_EQ(settings->imgAvatar->sprite, "Avatar/" + std::to_string(avatar)) << "stored " << stored;
            EXPECT_EQ(drawn.rasterisations(), before) << "opening at " << scale << "x, stored " << stored;
            EXPECT_EQ(drawn.textLayouts(), texts) << "opening at " << scale << "x, stored " << stored;
            drawn.scene().OnBackKey();  // its exit clip
            drawn.Frames(30);
            EXPECT_EQ(QePopup::GetPopupCount(), 0);
            EXPECT_EQ(drawn.rasterisations(), before) << "closing at " << scale << "x, stored " << stored;
            EXPECT_EQ(drawn.textLayouts(), texts) << "closing at " << scale << "x, stored " << stored;
        }
    }
}

// A finger held on the board (a link being drawn) is no still screen: the level's popups
// are warmed only once it lets go, so no frame of the drag carries a picture.
TEST(PopupPictures, NothingIsWarmedWhileAPointerIsHeldDuringALevel) {
    DrawnScene drawn(1);
    ASSERT_NE(Door::Instance, nullptr);
    Door::Instance->DoorOpen();
    drawn.Frames(120);
    drawn.scene().OnStageClicked(3);
    const auto* canvas = drawn.scene().Element("animCanvas")->GetComponent<engine::Animator>();
    for (int i = 0; i < 600 && canvas->IsPlaying(); ++i) drawn.Frames(1);
    ASSERT_FALSE(canvas->IsPlaying());
    Board* board = drawn.scene().board();
    ASSERT_NE(board, nullptr);
    const std::vector<std::string> wanted = drawn.warmer().want();
    ASSERT_FALSE(wanted.empty());
    ASSERT_FALSE(drawn.warmer().Warmed(wanted.front()));

    engine::InputSystem& input = drawn.world().input();
    const engine::Vec2 star = board->cells[0]->node()->WorldPosition().xy();
    input.PointerDown(0, star);
    for (int i = 0; i < 240; ++i) {
        // The finger wanders over the cell and stays down.
        input.PointerMove(0, star + engine::Vec2{static_cast<float>(i % 7), static_cast<float>(i % 5)});
        drawn.Frames(1);
    }
    for (const std::string& entry : wanted) EXPECT_FALSE(drawn.warmer().Warmed(entry)) << entry;
    input.PointerUp(0, star);
    drawn.Frames(PopupWarmer::kStillFrames + 5);
    EXPECT_TRUE(drawn.warmer().Warmed(wanted.front()));
}
