#include <gtest/gtest.h>

#include "OffscreenCanvas.h"
#include "engine/Log.h"
#include "platform/files/FileResourceStore.h"
#include "platform/sdl/TextRenderer.h"

using platform::sdl::TextRenderer;
using platform::sdl::TextRequest;

namespace {

TextRequest Request(std::string text, int boxWidth = 0) {
    TextRequest r;
    r.text = std::move(text);
    r.pixelSize = 32.0F;
    r.boxWidth = boxWidth;
    return r;
}

// Draws a block at the top left of a black canvas.
void Show(OffscreenCanvas& canvas, const TextRenderer::Block& block) {
    SDL_SetRenderDrawColor(canvas.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(canvas.renderer());
    const SDL_Rect dst{0, 0, block.width, block.height};
    SDL_RenderCopy(canvas.renderer(), block.texture, nullptr, &dst);
}

bool HasColour(OffscreenCanvas& canvas, int w, int h, SDL_Color wanted) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (Near(canvas.Pixel(x, y), wanted, 24)) return true;
        }
    }
    return false;
}

}  // namespace

TEST(TextRenderer, RendersOnceAndReusesTheTextureUntilTheTextChanges) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    TextRenderer text(canvas.renderer(), resources, {"Fonts/NotoSans-Regular"});
    const auto* first = text.Render(Request("Level 12"));
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->width, 60);
    EXPECT_GT(first->height, 20);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(text.Render(Request("Level 12")), first);
        text.EndFrame();
    }
    EXPECT_EQ(text.renderCount(), 1U);
    EXPECT_NE(text.Render(Request("Level 13")), nullptr);
    EXPECT_EQ(text.renderCount(), 2U);
    // Texts no frame asks for any more are let go.
    for (std::uint64_t i = 0; i <= TextRenderer::kKeepFrames + 1; ++i) text.EndFrame();
    EXPECT_EQ(text.cachedCount(), 0U);
    EXPECT_EQ(text.Render(Request("")), nullptr);
}

TEST(TextRenderer, MarkupColoursAndSizesTheRuns) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    TextRenderer text(canvas.renderer(), resources, {});
    auto request = Request("<color=#ff0000>RED</color> <size=64>big</size>");
    request.color = engine::Color::Rgba8(0, 0, 255);
    const auto* block = text.Render(request);
    ASSERT_NE(block, nullptr);
    const auto* small = text.Render(Request("RED big"));
    ASSERT_NE(small, nullptr);
    EXPECT_GT(block->height, small->height);  // the <size=64> run makes the line taller
    Show(canvas, *block);
    EXPECT_TRUE(HasColour(canvas, block->width, block->height, SDL_Color{255, 0, 0, 255}));
    EXPECT_TRUE(HasColour(canvas, block->width, block->height, SDL_Color{0, 0, 255, 255}));
    // Without rich text the tags are shown as written: a wider block.
    request.richText = false;
    const auto* raw = text.Render(request);
    ASSERT_NE(raw, nullptr);
    EXPECT_GT(raw->width, small->width * 2);
}

TEST(TextRenderer, WrapsWithinTheBoxAndBreaksOverlongWords) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 400);
    TextRenderer text(canvas.renderer(), resources, {});
    const auto* line = text.Render(Request("one two three four five six"));
    const auto* wrapped = text.Render(Request("one two three four five six", 150));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_LE(wrapped->width, 150);
    EXPECT_GE(wrapped->height, line->height * 3);
    const auto* longWord = text.Render(Request("Supercalifragilisticexpialidocious", 120));
    ASSERT_NE(longWord, nullptr);
    EXPECT_LE(longWord->width, 120);
    EXPECT_GT(longWord->height, line->height);
    const auto* breaks = text.Render(Request("a\nb\nc"));
    ASSERT_NE(breaks, nullptr);
    EXPECT_GE(breaks->height, line->height * 3);
}

TEST(TextRenderer, AMissingFontIsLoggedOnceAndTheFallbackDraws) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    TextRenderer text(canvas.renderer(), resources, {"Fonts/NotoSans-Regular"});
    engine::LogCapture log;
    auto request = Request("still drawn");
    request.font = "Fonts/NoSuchFont";
    EXPECT_NE(text.Render(request), nullptr);
    request.text = "again";
    EXPECT_NE(text.Render(request), nullptr);
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.Contains("Fonts/NoSuchFont"));
}

// Text drawn at twice the pixel size measures twice as wide (within the rounding of a
// pixel or two), so a line that fits its box at 1x also fits at 2x.
TEST(TextRenderer, TwiceThePixelSizeMeasuresTwiceTheWidth) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    TextRenderer text(canvas.renderer(), resources, {"Fonts/DejaVuSans", "Fonts/NotoSans-Regular"});
    const char* texts[] = {"The board no longer follows its solution.",
                           "From 5x5 warm-ups to 15x15 mazes: how far can you go?",
                           "Achievements: 1 of 23 unlocked", "lv. 2300",
                           "Das Brett folgt nicht mehr seiner L\xC3\xB6sung."};
    for (const char* font : {"Fonts/DejaVuSans", "Fonts/DejaVuSans-Bold", "Fonts/NotoSans-Regular"}) {
        for (const char* t : texts) {
            for (float px : {14.0F, 18.0F, 22.0F, 24.0F, 26.0F, 32.0F, 46.0F}) {
                TextRequest one = Request(t);
                one.font = font;
                one.pixelSize = px;
                one.pixelsPerUnit = 1.0F;
                TextRequest two = one;
                two.pixelSize = px * 2.0F;
                two.pixelsPerUnit = 2.0F;
                const auto* a = text.Render(one);
                const auto* b = text.Render(two);
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                EXPECT_NEAR(b->width, 2 * a->width, 2) << font << " at " << px << " px: \"" << t << "\"";
            }
        }
    }
}

// Over its byte budget the cache lets go of the least recently used blocks first, never
// of one the frame just drawn used; its bytes count the blocks it holds.
TEST(TextRenderer, TheByteBudgetDropsTheLeastRecentlyUsedFirst) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    const TextRenderer::Block* probe = nullptr;
    std::size_t blockBytes = 0;
    {
        TextRenderer sizing(canvas.renderer(), resources, {});
        probe = sizing.Render(Request("text 0"));
        ASSERT_NE(probe, nullptr);
        blockBytes = sizing.bytes();
        EXPECT_EQ(blockBytes, static_cast<std::size_t>(probe->width * probe->height * 4));
    }
    // Room for about three blocks of this size.
    TextRenderer text(canvas.renderer(), resources, {}, blockBytes * 3 + blockBytes / 2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(text.Render(Request("text " + std::to_string(i))), nullptr);
        text.EndFrame();
    }
    EXPECT_EQ(text.cachedCount(), 3U);
    ASSERT_NE(text.Render(Request("text 0")), nullptr);  // used again: now the newest
    text.EndFrame();
    // Two more in one frame: over the budget, the oldest (text 1, then text 2) go.
    ASSERT_NE(text.Render(Request("text 3")), nullptr);
    ASSERT_NE(text.Render(Request("text 4")), nullptr);
    text.EndFrame();
    EXPECT_TRUE(text.Holds(Request("text 0")));
    EXPECT_FALSE(text.Holds(Request("text 1")));
    EXPECT_FALSE(text.Holds(Request("text 2")));
    EXPECT_TRUE(text.Holds(Request("text 3")));
    EXPECT_TRUE(text.Holds(Request("text 4")));
    EXPECT_LE(text.bytes(), blockBytes * 3 + blockBytes / 2);
    // Blocks the last frame drew stay even when they alone are over the budget.
    for (int i = 5; i < 10; ++i) ASSERT_NE(text.Render(Request("text " + std::to_string(i))), nullptr);
    text.EndFrame();
    for (int i = 5; i < 10; ++i) EXPECT_TRUE(text.Holds(Request("text " + std::to_string(i)))) << i;
    text.Clear();
    EXPECT_EQ(text.bytes(), 0U);
}
