// Pictures without a transparent pixel, drawn by the desktop renderer into memory: copied
// when drawn at full strength, blended when fading, and hiding whatever they cover.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OffscreenCanvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RectMask.h"
#include "engine/World.h"
#include "platform/files/FileResourceStore.h"
#include "platform/sdl/SceneRenderer.h"

using platform::sdl::CanvasViewport;
using platform::sdl::SceneRenderer;

namespace {

const SDL_Color kRed{255, 0, 0, 255};
const SDL_Color kPanel{0x20, 0x40, 0x60, 255};  // the fixture panels' colour
const SDL_Color kHalf{144, 32, 48, 255};        // half of it over red

std::string FixturesDir() {
    const char* source = std::getenv("QM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/app/fixtures";
}

class OpaquePictureRenderTest : public ::testing::Test {
protected:
    // A full-canvas red rectangle, then a full-canvas picture over it (in a canvas group,
    // under a 200x200 mask when `masked`).
    engine::Image* RedUnder(const std::string& sprite, bool masked = false) {
        red_ = root_->CreateChild("red");
        red_->SetSizeDelta({720, 1280});
        red_->AddComponent<engine::Image>()->color = engine::Color::Rgba8(255, 0, 0);
        engine::Node* holder = holder_ = root_->CreateChild("holder");
        holder->SetSizeDelta(masked ? engine::Vec2{200, 200} : engine::Vec2{720, 1280});
        if (masked) holder->AddComponent<engine::RectMask>();
        group_ = holder->AddComponent<engine::CanvasGroup>();
        engine::Node* panel = holder->CreateChild("panel");
        panel->SetSizeDelta({720, 1280});
        auto* image = panel->AddComponent<engine::Image>();
        image->sprite = sprite;
        return image;
    }
    std::vector<std::uint8_t> Pixels() const {
        SDL_RenderFlush(canvas_.renderer());
        const SDL_Surface* s = canvas_.surface();
        const auto* p = static_cast<const std::uint8_t*>(s->pixels);
        return {p, p + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h)};
    }
    // The pixel at canvas point (x, y) (origin at the centre, y up) on the 720x1280 surface.
    SDL_Color At(float x, float y) const {
        return canvas_.Pixel(static_cast<int>(360.0F + x), static_cast<int>(640.0F - y));
    }

    platform::FileResourceStore resources_{FixturesDir()};
    OffscreenCanvas canvas_{720, 1280};
    SceneRenderer renderer_{canvas_.renderer(), resources_};
    engine::World world_;
    engine::Node* root_ = nullptr;
    engine::Node* red_ = nullptr;
    engine::Node* holder_ = nullptr;
    engine::CanvasGroup* group_ = nullptr;

    void SetUp() override {
        renderer_.SetViewport(CanvasViewport::Fit(720, 1280));
        renderer_.canvasColor = engine::Color::Black();
        root_ = world_.CreateNode("Canvas");
        root_->SetSizeDelta({720, 1280});
    }
};

}  // namespace

TEST_F(OpaquePictureRenderTest, AFadingOpaquePictureBlendsOverWhatIsUnderIt) {
    RedUnder("sprites/opaque_panel");
    // A new alpha every frame, as a fade gives: drawn with alpha modulation each time.
    for (float alpha : {0.3F, 0.5F, 0.7F}) {
        group_->alpha = alpha;
        renderer_.Draw(world_);
        const auto mix = [alpha](int over, int under) {
            return static_cast<std::uint8_t>(static_cast<float>(over) * alpha +
                                             static_cast<float>(under) * (1.0F - alpha) + 0.5F);
        };
        const SDL_Color want{mix(kPanel.r, 255), mix(kPanel.g, 0), mix(kPanel.b, 0), 255};
        EXPECT_TRUE(Near(At(0, 0), want, 4))
            << alpha << ": " << Describe(At(0, 0)) << " want " << Describe(want);
    }
    group_->alpha = 1.0F;
    renderer_.Draw(world_);
    EXPECT_TRUE(Near(At(0, 0), kPanel, 1)) << Describe(At(0, 0));
}

TEST_F(OpaquePictureRenderTest, OnlyAFullStrengthOpaqueUnclippedPictureHidesWhatIsUnderIt) {
    struct Case {
        const char* name;
        const char* sprite;
        float alpha;
        bool masked;
        bool hides;
        SDL_Color centre;  // the pixel at the canvas centre
        SDL_Color corner;  // and one near the top right corner, outside the mask
    };
    const Case cases[] = {
        {"opaque", "sprites/opaque_panel", 1.0F, false, true, kPanel, kPanel},
        {"fading", "sprites/opaque_panel", 0.5F, false, false, kHalf, kHalf},
        {"with a transparent hole in the middle", "sprites/panel_with_hole", 1.0F, false, false, kRed,
         kPanel},
        {"clipped by a mask", "sprites/opaque_panel", 1.0F, true, false, kPanel, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedUnder(c.sprite, c.masked);
        group_->alpha = c.alpha;
        for (int i = 0; i < 3; ++i) renderer_.Draw(world_);  // the raster is made on the first frame
        EXPECT_EQ(renderer_.lastFrame().quads, c.hides ? 1 : 2);
        EXPECT_TRUE(Near(At(0, 0), c.centre, 4)) << Describe(At(0, 0));
        EXPECT_TRUE(Near(At(300, 600), c.corner, 4)) << Describe(At(300, 600));
        if (c.hides) {
            // Exactly the picture drawn without anything under it.
            const std::vector<std::uint8_t> covered = Pixels();
            red_->SetActive(false);
            renderer_.Draw(world_);
            EXPECT_TRUE(covered == Pixels());
        }
        red_->DestroyImmediate();
        holder_->DestroyImmediate();
    }
}
