// A label scaled by an animation is drawn from a block already laid out at another scale
// of the same look; a label at rest gets the exact block the TextRenderer lays out.
#include <gtest/gtest.h>

#include "OffscreenCanvas.h"
#include "platform/files/FileResourceStore.h"
#include "platform/sdl/LabelText.h"
#include "platform/sdl/TextRenderer.h"

using platform::sdl::LabelText;
using platform::sdl::TextLook;
using platform::sdl::TextRenderer;

namespace {

TextLook Look(std::string text) {
    TextLook look;
    look.text = std::move(text);
    look.fontSize = 30.0F;
    look.boxWidth = 460.0F;
    return look;
}

}  // namespace

TEST(LabelText, AScaleAnimationLaysOutNothingAndTheRestingLabelIsExact) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    TextRenderer text(canvas.renderer(), resources, {"Fonts/NotoSans-Regular"});
    LabelText labels(text);
    const TextLook look = Look("Do you really want to quit?");
    constexpr std::uint64_t kLabel = 7;

    labels.Prepare(look, 1.0F);  // the rest size, laid out ahead
    ASSERT_EQ(text.renderCount(), 1U);
    // An opening clip: 0.85 up past 1 and back, then at rest.
    for (float s : {0.85F, 0.9F, 0.97F, 1.012F, 1.004F, 1.0F, 1.0F, 1.0F}) {
        const LabelText::Drawn drawn = labels.Render(look, s, kLabel);
        ASSERT_NE(drawn.block, nullptr) << s;
        EXPECT_EQ(drawn.pixelsPerUnit, 1.0F) << "drawn from the rest block at " << s;
        text.EndFrame();
    }
    EXPECT_EQ(text.renderCount(), 1U);
    // At rest the block is exactly what the TextRenderer gives for that size.
    EXPECT_EQ(labels.Render(look, 1.0F, kLabel).block, text.Render(look.At(1.0F)));
    EXPECT_EQ(text.renderCount(), 1U);
}

TEST(LabelText, ALabelThatStopsAtAnotherScaleGetsItsOwnExactBlock) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    TextRenderer text(canvas.renderer(), resources, {"Fonts/NotoSans-Regular"});
    LabelText labels(text);
    const TextLook look = Look("Level 12");
    constexpr std::uint64_t kLabel = 3;

    // First seen with nothing of its look held: laid out exactly at once.
    const LabelText::Drawn first = labels.Render(look, 2.0F, kLabel);
    ASSERT_NE(first.block, nullptr);
    EXPECT_EQ(first.pixelsPerUnit, 2.0F);
    text.EndFrame();
    // Shrinking: drawn from the 2x block, the one nearest above.
    EXPECT_EQ(labels.Render(look, 1.6F, kLabel).pixelsPerUnit, 2.0F);
    text.EndFrame();
    EXPECT_EQ(labels.Render(look, 1.5F, kLabel).pixelsPerUnit, 2.0F);
    text.EndFrame();
    EXPECT_EQ(text.renderCount(), 1U);
    // Held at 1.5 a second frame: at rest there, so laid out exactly for 1.5.
    const LabelText::Drawn rest = labels.Render(look, 1.5F, kLabel);
    EXPECT_EQ(rest.pixelsPerUnit, 1.5F);
    EXPECT_EQ(rest.block, text.Render(look.At(1.5F)));
    EXPECT_EQ(text.renderCount(), 2U);
    text.EndFrame();
    // Growing from there is drawn from the smallest block above (2x, not 1.5x).
    EXPECT_EQ(labels.Render(look, 1.8F, kLabel).pixelsPerUnit, 2.0F);
    text.EndFrame();
    // Above every block held: the largest.
    EXPECT_EQ(labels.Render(look, 2.4F, kLabel).pixelsPerUnit, 2.0F);
    text.EndFrame();
    // Another label of the same look seen first at a new scale starts from a held block
    // and is laid out exactly once it holds still.
    EXPECT_EQ(labels.Render(look, 1.25F, 4).pixelsPerUnit, 1.5F);
    text.EndFrame();
    EXPECT_EQ(labels.Render(look, 1.25F, 4).pixelsPerUnit, 1.25F);
    EXPECT_EQ(text.renderCount(), 3U);
    // A new text is laid out at once, whatever the label's scale did before.
    EXPECT_EQ(labels.Render(Look("Level 13"), 1.375F, kLabel).pixelsPerUnit, 1.375F);
}

// Scales that are one size up to rounding of the node matrices are one request.
TEST(LabelText, ScalesASnapApartAreTheSameRequest) {
    const TextLook look = Look("Quit");
    EXPECT_EQ(look.At(0.99999994F), look.At(1.0F));
    EXPECT_EQ(look.At(1.0000001F).boxWidth, 460);
    EXPECT_EQ(look.At(2.0F).boxWidth, 920);
    EXPECT_EQ(look.At(2.0F).pixelSize, 60.0F);
}
