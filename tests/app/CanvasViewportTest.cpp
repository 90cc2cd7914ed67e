#include <gtest/gtest.h>

#include "platform/sdl/CanvasViewport.h"

using platform::sdl::CanvasViewport;

TEST(CanvasViewport, FitsThePortraitReferenceAndLetterboxesBeyondTheLimits) {
    struct Case {
        int w, h;
        float ppu, canvasW, canvasH;
        int areaX, areaY, areaW, areaH;
    };
    const Case cases[] = {
        {720, 1280, 1.0F, 720.0F, 1280.0F, 0, 0, 720, 1280},      // the reference
        {1440, 2560, 2.0F, 720.0F, 1280.0F, 0, 0, 1440, 2560},    // high-DPI: twice the pixels
        {1080, 2400, 1.5F, 720.0F, 1600.0F, 0, 0, 1080, 2400},    // a tall phone: taller canvas
        {900, 1280, 1.0F, 900.0F, 1280.0F, 0, 0, 900, 1280},      // a bit wider: wider canvas
        {1280, 720, 0.5625F, 960.0F, 1280.0F, 370, 0, 540, 720},  // landscape: side bars
        {720, 2000, 1.0F, 720.0F, 1620.0F, 0, 190, 720, 1620},    // very tall: bars top and bottom
    };
    for (const auto& c : cases) {
        const auto v = CanvasViewport::Fit(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_FLOAT_EQ(v.pixelsPerUnit, c.ppu);
        EXPECT_FLOAT_EQ(v.canvasSize.x, c.canvasW);
        EXPECT_FLOAT_EQ(v.canvasSize.y, c.canvasH);
        EXPECT_EQ(v.areaX, c.areaX);
        EXPECT_EQ(v.areaY, c.areaY);
        EXPECT_EQ(v.areaWidth, c.areaW);
        EXPECT_EQ(v.areaHeight, c.areaH);
    }
}

TEST(CanvasViewport, InputMappingIsTheInverseOfDrawing) {
    for (auto [w, h] : {std::pair{720, 1280}, std::pair{1440, 2560}, std::pair{1280, 720}}) {
        const auto v = CanvasViewport::Fit(w, h);
        const auto draw = v.CanvasToPixels();
        const auto input = v.ScreenMapping();
        for (engine::Vec2 canvas :
             {engine::Vec2{0, 0}, engine::Vec2{-300, 350}, engine::Vec2{123.5F, -640}}) {
            const engine::Vec2 back = input.ToCanvas(draw.Apply(canvas));
            EXPECT_NEAR(back.x, canvas.x, 1e-3);
            EXPECT_NEAR(back.y, canvas.y, 1e-3);
        }
        // Canvas y is up: the top of the canvas is the top of the surface.
        EXPECT_LT(draw.Apply({0, 100}).y, draw.Apply({0, -100}).y);
    }
}
