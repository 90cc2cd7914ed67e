/*
 * Draws small scenes into an offscreen surface and checks single pixels, so the renderer is judged
 * by its picture. The fixture ties a world, a renderer and a 720x1280 canvas together; a test
 * builds nodes under the root, draws, then samples points in canvas coordinates. Several tests
 * draw one scene along different paths (pieces or a layer, software or not) and demand matching
 * results. Those switches live on the renderer and keep their value until set again, so they must
 * be set before the drawing they are meant for.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "OffscreenCanvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/World.h"
#include "platform/files/FileResourceStore.h"
#include "platform/sdl/SceneRenderer.h"

using platform::sdl::CanvasViewport;
using platform::sdl::SceneRenderer;

namespace {

// GoogleTest builds a new fixture for every test, so nodes and renderer switches do not carry over
// from one test to the next. One canvas unit is one pixel here, which the sampling depends on.
class SceneRendererTest : public ::testing::Test {
protected:
    // A node under the canvas with an image of `color` (no sprite: a plain rectangle).
    engine::Node* Box(engine::Node* parent, engine::Vec2 position, engine::Vec2 size, engine::Color color,
                      std::string sprite = "") {
        engine::Node* n = parent->CreateChild("box");
        n->SetAnchoredPosition(position);
        n->SetSizeDelta(size);
        auto* image = n->AddComponent<engine::Image>();
        image->color = color;
        image->sprite = std::move(sprite);
        return n;
    }
    // Draws the same world repeatedly without running its frames, so between drawings only the
    // renderer's own state can change.
    void Draw(int frames = 1) {
        for (int i = 0; i < frames; ++i) renderer_.Draw(world_);
    }
    // The pixel at canvas point (x, y) (origin at the centre, y up) on the 720x1280 surface.
    SDL_Color At(float x, float y) const {
        // Canvas y grows upwards and surface y downwards, hence the subtraction: (50, 50) reads
        // pixel (410, 590). To stay on the surface, x must be at least -360 and below 360, and y
        // above -640 and at most 640.
        return canvas_.Pixel(static_cast<int>(360.0F + x), static_cast<int>(640.0F - y));
    }

    // Declaration order matters: the renderer is constructed from the canvas and the resource
    // store, so both must come before it.
    platform::FileResourceStore resources_{AssetsDir()};
    OffscreenCanvas canvas_{720, 1280};
    SceneRenderer renderer_{canvas_.renderer(), resources_};
    engine::World world_;
    engine::Node* root_ = nullptr;

    void SetUp() override {
        renderer_.SetViewport(CanvasViewport::Fit(720, 1280));
        // Over black, a faded colour comes out as simply colour times alpha, which keeps the
        // expected values easy to work out.
        renderer_.canvasColor = engine::Color::Black();
        root_ = world_.CreateNode("Canvas");
        root_->SetSizeDelta({720, 1280});
    }
};

const SDL_Color kRed{255, 0, 0, 255};
const SDL_Color kBlue{0, 0, 255, 255};
const SDL_Color kBlack{0, 0, 0, 255};

}  // namespace

// The red box spans -100 to 100. The blue sibling at x 90 overlaps its right edge and must win
// there, being created later. The hidden green box would cover (-90, 0) in the same way, so red at
// that point shows it was skipped.
TEST_F(SceneRendererTest, LaterSiblingsAndChildrenDrawOnTop) {
    engine::Node* red = Box(root_, {0, 0}, {200, 200}, engine::Color::Rgba8(255, 0, 0));
    Box(red, {0, 0}, {50, 50}, engine::Color::Rgba8(0, 0, 255));
    Box(root_, {90, 0}, {40, 40}, engine::Color::Rgba8(0, 0, 255));
    engine::Node* hidden = Box(root_, {-90, 0}, {40, 40}, engine::Color::Rgba8(0, 255, 0));
    hidden->SetActive(false);
    Draw();
    EXPECT_TRUE(Near(At(0, 0), kBlue, 2)) << Describe(At(0, 0));
    EXPECT_TRUE(Near(At(50, 50), kRed, 2)) << Describe(At(50, 50));
    EXPECT_TRUE(Near(At(90, 0), kBlue, 2)) << Describe(At(90, 0));
    EXPECT_TRUE(Near(At(-90, 0), kRed, 2)) << Describe(At(-90, 0));  // the inactive box is not drawn
    EXPECT_TRUE(Near(At(150, 150), kBlack, 2)) << Describe(At(150, 150));
}

TEST_F(SceneRendererTest, CanvasGroupsAndColourAlphaMultiply) {
    engine::Node* group = root_->CreateChild("group");
    group->AddComponent<engine::CanvasGroup>()->alpha = 0.5F;
    engine::Node* inner =
        Box(group, {0, 0}, {100, 100}, engine::Color::Rgba(1, 1, 1, 0.5F), "Sprites/cell_link");
    // An inner group at full alpha must multiply with the outer one, not replace it: 0.5 x 0.5 x
    // 1.0 = 0.25, and 255 x 0.25 is about 64 over black.
    inner->AddComponent<engine::CanvasGroup>()->alpha = 1.0F;
    // Drawn modulated on the first frame, from a baked raster once the colour holds still:
    // both look the same.
    Draw();
    const SDL_Color first = At(0, 0);
    Draw(5);
    const SDL_Color later = At(0, 0);
    EXPECT_TRUE(Near(first, SDL_Color{64, 64, 64, 255}, 6)) << Describe(first);
    EXPECT_TRUE(Near(first, later, 3)) << Describe(first) << " vs " << Describe(later);
}

TEST_F(SceneRendererTest, TintedSpritesFillAndRotate) {
    engine::Node* half =
        Box(root_, {0, 300}, {200, 100}, engine::Color::Rgba8(255, 0, 0), "Sprites/cell_link");
    auto* image = half->GetComponent<engine::Image>();
    image->type = engine::Image::Type::Filled;
    // Half of the 200 wide box is filled from the left, so x -40 is red and x 40 stays black.
    image->fillAmount = 0.5F;
    engine::Node* bar = Box(root_, {0, -300}, {200, 20}, engine::Color::Rgba8(0, 0, 255));
    // Upright, the bar spans y -400 to -200 but only x -10 to 10. The sample at (0, -220) is
    // covered only after the turn, and (80, -300) only before it.
    bar->SetLocalRotationZ(90.0F);
    Draw(3);
    EXPECT_TRUE(Near(At(-40, 300), kRed, 30)) << Describe(At(-40, 300));
    EXPECT_TRUE(Near(At(40, 300), kBlack, 2)) << Describe(At(40, 300));
    EXPECT_TRUE(Near(At(0, -220), kBlue, 2)) << Describe(At(0, -220));  // now standing upright
    EXPECT_TRUE(Near(At(80, -300), kBlack, 2)) << Describe(At(80, -300));
}

TEST_F(SceneRendererTest, RotatedSubtreesDrawTheSameThroughALayer) {
    engine::Node* board = Box(root_, {0, 0}, {300, 300}, engine::Color::Rgba8(255, 0, 0));
    Box(board, {100, 0}, {60, 60}, engine::Color::Rgba8(0, 0, 255));
    // A quarter turn takes the blue child from the right to the top, half a turn (where
    // the board's intro starts) to the left.
    struct Turn {
        float degrees;
        engine::Vec2 blue;  // where the child goes, for a board at scale 1
    };
    // Positive angles turn counterclockwise: the child at (100, 0) goes to (0, 100) after 90
    // degrees and to (-100, 0) after 180.
    for (const Turn turn : {Turn{90.0F, {0.0F, 100.0F}}, Turn{180.0F, {-100.0F, 0.0F}}}) {
        board->SetLocalRotationZ(turn.degrees);
        // Upright size, and shrunk as a turning board is (the layer is drawn unshrunk and
        // scaled as it is copied).
        // Software: the layer is turned, scaled and faded by the renderer's own copy.
        for (float scale : {1.0F, 0.5F}) {
            board->SetLocalScale({scale, scale, 1.0F});
            for (bool layered : {false, true}) {
                for (bool software : {false, true}) {
                    renderer_.layerRotations = layered;
                    renderer_.software = software;
                    Draw();
                    const engine::Vec2 blue = turn.blue * scale;
                    // At 90 degrees this is the child's unturned place, (100, 0) at full scale; at
                    // 180 degrees the point opposite the child is. Red at both therefore catches a
                    // turn that was not applied.
                    const engine::Vec2 red{blue.y, -blue.x};  // a quarter turn on from it
                    // At half scale this is 95, beyond the shrunk edge at 75 but inside the
                    // full-size edge at 150, so a layer copied without its scale would fail.
                    const float outside = 150.0F * scale + 20.0F;
                    const std::string what = std::to_string(turn.degrees) + " " + std::to_string(scale) +
                                             (layered ? " layer" : "") + (software ? " sw " : " ");
                    EXPECT_TRUE(Near(At(blue.x, blue.y), kBlue, 10)) << what << Describe(At(blue.x, blue.y));
                    EXPECT_TRUE(Near(At(red.x, red.y), kRed, 10)) << what << Describe(At(red.x, red.y));
                    EXPECT_TRUE(Near(At(-blue.x, -blue.y), kRed, 10)) << what << Describe(At(-blue.x, -blue.y));
                    EXPECT_TRUE(Near(At(outside, 0), kBlack, 10)) << what << Describe(At(outside, 0));
                    EXPECT_TRUE(Near(At(0, -outside), kBlack, 10)) << what << Describe(At(0, -outside));
                }
            }
        }
    }
}

TEST_F(SceneRendererTest, AFadedTurnedLayerIsFadedMirroredAndClippedLikeItsPieces) {
    engine::Node* group = root_->CreateChild("group");
    auto* fade = group->AddComponent<engine::CanvasGroup>();
    engine::Node* board = Box(group, {0, 0}, {300, 300}, engine::Color::Rgba8(255, 0, 0));
    Box(board, {100, 0}, {60, 60}, engine::Color::Rgba8(0, 0, 255));
    board->SetLocalRotationZ(30.0F);
    board->SetLocalScale({-0.8F, 0.8F, 1.0F});  // mirrored: the blue child is on the left
    renderer_.software = true;
    const float c = std::cos(30.0F * 3.14159265F / 180.0F);
    const float s = std::sin(30.0F * 3.14159265F / 180.0F);
    // The child's offset of 100 becomes -80 under the mirrored scale, then turns by 30 degrees to
    // about (-69, -40).
    const engine::Vec2 blue{-80.0F * c, -80.0F * s};
    for (float alpha : {1.0F, 0.5F}) {
        fade->alpha = alpha;
        for (bool layered : {false, true}) {
            renderer_.layerRotations = layered;
            Draw();
            // At alpha 0.5 red comes to 128. Where separate pieces overlap, the blue lets half of
            // that through, about 64, while the layer leaves no red there.
            const auto red = static_cast<std::uint8_t>(255.0F * alpha + 0.5F);
            // Faded pieces let the red show through the blue; a faded layer is one picture.
            const auto under = static_cast<std::uint8_t>(layered ? 0.0F : 255.0F * alpha * (1.0F - alpha) + 0.5F);
            const std::string what = std::to_string(alpha) + (layered ? " layer" : " pieces");
            EXPECT_TRUE(Near(At(blue.x, blue.y), SDL_Color{under, 0, red, 255}, 6)) << what << Describe(At(blue.x, blue.y));
            // This is where the child would sit if the mirroring were lost, so it has to be red.
            EXPECT_TRUE(Near(At(-blue.x, -blue.y), SDL_Color{red, 0, 0, 255}, 6)) << what << Describe(At(-blue.x, -blue.y));
            // The board shrinks to 240 square with corners about 170 from its centre, so a point
            // 200 up lies outside it at any angle.
            EXPECT_TRUE(Near(At(0, 200), kBlack, 2)) << what << Describe(At(0, 200));
        }
    }
}

TEST_F(SceneRendererTest, ATurnedLayerCoversExactlyWhatItsPiecesCover) {
    // Every band of the turned copy lands where the pieces would: only pixels along the
    // edges (one nearest sample against SDL's rotation) may differ.
    engine::Node* board = Box(root_, {20, -30}, {500, 640}, engine::Color::Rgba8(255, 0, 0));
    Box(board, {150, 200}, {120, 120}, engine::Color::Rgba8(0, 0, 255));
    Box(board, {-180, -250}, {90, 90}, engine::Color::Rgba8(0, 255, 0));
    renderer_.software = true;
    // At 30 degrees the board reaches about 376 sideways from its centre at x 20, past the surface
    // edge at 360, so the comparison also covers a copy cut off by the surface.
    for (float degrees : {30.0F, 135.0F, 180.0F, -100.0F}) {
        board->SetLocalRotationZ(degrees);
        const auto drawn = [&](bool layered) {
            renderer_.layerRotations = layered;
            Draw();
            const SDL_Surface* s = canvas_.surface();
            const auto* p = static_cast<const std::uint8_t*>(s->pixels);
            // The pixels are copied out because the next drawing overwrites the same surface;
            // returning the pointer would compare a picture with itself.
            return std::vector<std::uint8_t>(p, p + static_cast<std::ptrdiff_t>(s->pitch) * s->h);
        };
        const auto pieces = drawn(false);
        const auto layer = drawn(true);
        ASSERT_EQ(pieces.size(), layer.size());
        int differ = 0;
        // Steps through four-byte pixels and compares the first three bytes of each.
        for (std::size_t i = 0; i + 3 < pieces.size(); i += 4) {
            for (std::size_t k = 0; k < 3; ++k) {
                if (std::abs(static_cast<int>(pieces[i + k]) - static_cast<int>(layer[i + k])) > 40) {
                    ++differ;
                    // Leaves after the first differing channel, so a pixel counts once however
                    // many channels differ.
                    break;
                }
            }
        }
        // The outlines are about 2 x (500 + 640) + 4 x 120 + 4 x 90 pixels long.
        EXPECT_LT(differ, 4000) << degrees << " degrees";
    }
}

TEST_F(SceneRendererTest, ClippingNodesCutTheirSubtree) {
    engine::Node* frame = root_->CreateChild("frame");
    frame->SetSizeDelta({100, 100});
    // The child reaches 150 from the centre and the frame only 50, so without clipping (100, 100)
    // would be red. The frame has no image of its own.
    Box(frame, {0, 0}, {300, 300}, engine::Color::Rgba8(255, 0, 0));
    renderer_.clipsChildren = [frame](const engine::Node& n) { return &n == frame; };
    Draw();
    EXPECT_TRUE(Near(At(0, 0), kRed, 2));
    EXPECT_TRUE(Near(At(100, 100), kBlack, 2)) << Describe(At(100, 100));
}

TEST_F(SceneRendererTest, LabelsDrawTheirText) {
    engine::Node* n = root_->CreateChild("label");
    n->SetSizeDelta({400, 80});
    auto* label = n->AddComponent<engine::Label>();
    label->text = "<color=#ff0000>HHHH</color>";
    label->fontSize = 60;
    Draw();
    // Counts near-red samples on a 2 pixel grid, 8000 points over the label's box, instead of
    // comparing glyph shapes. The red comes from the markup alone, so the count also shows that
    // the tag was applied.
    int red = 0;
    for (int x = -200; x < 200; x += 2) {
        for (int y = -40; y < 40; y += 2)
            red += Near(At(static_cast<float>(x), static_cast<float>(y)), kRed, 40) ? 1 : 0;
    }
    EXPECT_GT(red, 100);
    EXPECT_EQ(renderer_.lastFrame().labels, 1);
}

// Builds its own canvas because the fixture's has no room for bars. A 720x1280 canvas fitted to a
// height of 720 is 405 wide, leaving about 437 pixels on either side, so x 10 is in a bar and x
// 640 on the canvas. The world is empty and no canvas colour is set, so both colours are the
// renderer's own.
TEST(SceneRendererLetterbox, WideSurfacesGetSideBars) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(1280, 720);
    SceneRenderer renderer(canvas.renderer(), resources);
    renderer.SetViewport(CanvasViewport::Fit(1280, 720));
    engine::World world;
    renderer.Draw(world);
    const SDL_Color bar = canvas.Pixel(10, 360);
    const SDL_Color middle = canvas.Pixel(640, 360);
    EXPECT_TRUE(Near(bar, SDL_Color{4, 6, 12, 255}, 2)) << Describe(bar);
    EXPECT_TRUE(Near(middle, SDL_Color{11, 15, 30, 255}, 2)) << Describe(middle);
}

TEST_F(SceneRendererTest, LargeSeeThroughRectanglesLookTheSameThroughTheSoftwareFastPath) {
    Box(root_, {0, 0}, {400, 400}, engine::Color::Rgba8(255, 0, 0));
    engine::Node* dim = Box(root_, {50, 50}, {500, 500}, engine::Color::Rgba(0.1F, 0.2F, 0.8F, 0.6F));
    auto* image = dim->GetComponent<engine::Image>();
    // Over the red box, over the black canvas, and a second colour at a new alpha (a fade).
    for (float alpha : {0.6F, 0.3F}) {
        image->color.a = alpha;
        // The see-through box spans -200 to 300 and the red one -200 to 200: the first and last
        // points lie over red, the last close to the corner of both, and (250, 250) lies over
        // black.
        const std::array<engine::Vec2, 3> points{{{0, 0}, {250, 250}, {-190, -190}}};
        std::array<SDL_Color, 3> filled{};
        // The order matters: the pass without software fills the reference colours that the
        // software pass is compared with, afresh for each alpha.
        for (bool software : {false, true}) {
            renderer_.software = software;
            Draw();
            for (std::size_t i = 0; i < points.size(); ++i) {
                const SDL_Color now = At(points[i].x, points[i].y);
                if (!software) {
                    filled[i] = now;
                } else {
                    EXPECT_TRUE(Near(now, filled[i], 2))
                        << alpha << " at " << i << ": " << Describe(now) << " vs " << Describe(filled[i]);
                }
            }
        }
    }
    // Outside the rectangle nothing changes.
    EXPECT_TRUE(Near(At(330, 330), kBlack, 2)) << Describe(At(330, 330));
}
