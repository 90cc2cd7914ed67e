// Pixels of masked subtrees and nine-slice frames, drawn by the desktop renderer into memory.
#include <gtest/gtest.h>

#include "OffscreenCanvas.h"
#include "engine/Image.h"
#include "engine/RectMask.h"
#include "engine/World.h"
#include "platform/files/FileResourceStore.h"
#include "platform/sdl/SceneRenderer.h"

using platform::sdl::CanvasViewport;
using platform::sdl::SceneRenderer;

namespace {

const SDL_Color kRed{255, 0, 0, 255};
const SDL_Color kGreen{0, 255, 0, 255};
const SDL_Color kBlue{0, 0, 255, 255};
const SDL_Color kBlack{0, 0, 0, 255};

std::string FixturesDir() {
    const char* source = std::getenv("QM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/app/fixtures";
}

class ClipAndSliceRenderTest : public ::testing::Test {
protected:
    engine::Node* Box(engine::Node* parent, engine::Vec2 position, engine::Vec2 size, SDL_Color color) {
        engine::Node* n = parent->CreateChild("box");
        n->SetAnchoredPosition(position);
        n->SetSizeDelta(size);
        n->AddComponent<engine::Image>()->color = engine::Color::Rgba8(color.r, color.g, color.b);
        return n;
    }
    // A sliced image of the test frame (30x30 pixels, 10-pixel red corners, green edges,
    // blue middle) with 10-pixel borders.
    engine::Image* Frame(engine::Vec2 position, engine::Vec2 size) {
        engine::Node* n = root_->CreateChild("frame");
        n->SetAnchoredPosition(position);
        n->SetSizeDelta(size);
        auto* image = n->AddComponent<engine::Image>();
        image->sprite = "sprites/slice_frame";
        image->type = engine::Image::Type::Sliced;
        image->sliceBorder = {10, 10, 10, 10};
        return image;
    }
    void Draw() {
        for (int i = 0; i < 3; ++i) renderer_.Draw(world_);  // also the baked-colour path
    }
    // The pixel at canvas point (x, y) (origin at the centre, y up) on the 720x1280 surface.
    SDL_Color At(float x, float y) const {
        return canvas_.Pixel(static_cast<int>(360.0F + x), static_cast<int>(640.0F - y));
    }
    void Expect(float x, float y, SDL_Color want) const {
        EXPECT_TRUE(Near(At(x, y), want, 8)) << "at " << x << "," << y << ": " << Describe(At(x, y));
    }

    platform::FileResourceStore resources_{FixturesDir()};
    OffscreenCanvas canvas_{720, 1280};
    SceneRenderer renderer_{canvas_.renderer(), resources_};
    engine::World world_;
    engine::Node* root_ = nullptr;

    void SetUp() override {
        renderer_.SetViewport(CanvasViewport::Fit(720, 1280));
        renderer_.canvasColor = engine::Color::Black();
        root_ = world_.CreateNode("Canvas");
        root_->SetSizeDelta({720, 1280});
    }
};

}  // namespace

TEST_F(ClipAndSliceRenderTest, RectMaskCutsItsSubtreeAndNestedMasksIntersect) {
    engine::Node* viewport = root_->CreateChild("viewport");
    viewport->SetSizeDelta({200, 200});
    viewport->AddComponent<engine::RectMask>();
    engine::Node* content = Box(viewport, {0, 0}, {600, 600}, kRed);
    engine::Node* inner = content->CreateChild("inner");
    inner->SetAnchoredPosition({90, 0});
    inner->SetSizeDelta({100, 400});
    inner->AddComponent<engine::RectMask>();
    Box(inner, {0, 0}, {400, 400}, kBlue);
    Box(root_, {250, 250}, {40, 40}, kGreen);  // outside the mask, not under it
    Draw();
    Expect(0, 0, kRed);
    Expect(95, 95, kBlue);   // inside both masks
    Expect(-95, 95, kRed);   // inside the outer mask only
    Expect(120, 0, kBlack);  // the content overhangs the viewport: cut
    Expect(0, -150, kBlack);
    Expect(95, 150, kBlack);  // inside the inner mask, outside the outer
    Expect(250, 250, kGreen);
    // A disabled mask clips nothing.
    viewport->GetComponent<engine::RectMask>()->SetEnabled(false);
    Draw();
    Expect(-200, 0, kRed);
    Expect(95, 150, kBlue);
}

TEST_F(ClipAndSliceRenderTest, SlicedImagesKeepTheirCornersAndStretchTheRest) {
    Frame({0, 0}, {300, 100});
    Draw();
    // Corners stay 10 units (a stretched picture would make them 100 wide and 33 high).
    Expect(-145, 45, kRed);
    Expect(145, -45, kRed);
    Expect(-130, 45, kGreen);  // top edge, just past the corner
    Expect(0, 45, kGreen);
    Expect(-145, 0, kGreen);  // left edge
    Expect(-145, 30, kGreen);
    Expect(0, 0, kBlue);  // the middle stretches both ways
    Expect(-130, 30, kBlue);
    Expect(0, 60, kBlack);  // nothing outside the rectangle
}

TEST_F(ClipAndSliceRenderTest, SlicedCornersScaleShrinkAndTheMiddleCanBeLeftOut) {
    engine::Image* hollow = Frame({-200, 0}, {200, 200});
    hollow->fillCenter = false;
    hollow->sliceScale = 2.0F;  // corners 20 units
    engine::Image* small = Frame({200, 0}, {10, 10});
    (void)small;
    Draw();
    Expect(-295, 95, kRed);
    Expect(-285, 95, kRed);
    Expect(-275, 95, kGreen);
    Expect(-200, 0, kBlack);  // no middle
    // 10 units cannot hold two 10-unit corners: they shrink to 5 each, all red.
    Expect(197, 3, kRed);
    Expect(203, -3, kRed);
}
