// The system CJK font as the text renderer's last fallback.
#include <gtest/gtest.h>

#include "OffscreenCanvas.h"
#include "engine/Log.h"
#include "platform/files/FileResourceStore.h"
#include "platform/sdl/CjkFont.h"
#include "platform/sdl/TextRenderer.h"

using platform::sdl::TextRenderer;
using platform::sdl::TextRequest;

namespace {

// Three Hangul syllables at 32 pixels: both renderers in the first test get this same request, so
// their widths can be compared.
TextRequest Korean() {
    TextRequest r;
    r.text = "한국어";
    r.pixelSize = 32.0F;
    return r;
}

// Hangul is full width (about 0.9 em a syllable at 32 pixels); the missing-glyph box of
// the shipped fonts is about 0.6 em.
constexpr int kFullWidthOfThreeSyllables = 3 * 26;

TEST(TextRendererCjk, HangulIsDrawnWithTheSystemCjkFont) {
    const auto cjk = platform::sdl::FindCjkFont();
    // The font belongs to the machine and is not among the game's assets, so a machine without it
    // skips the test.
    if (!cjk) GTEST_SKIP() << "no CJK font installed (fonts-noto-cjk)";
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);

    TextRenderer without(canvas.renderer(), resources, {"Fonts/NotoSans-Regular"});
    // Three boxes come to about 3 * 0.6 * 32 = 58 pixels, under the limit of 78. A result that is
    // not null therefore does not prove that the glyphs were found; only the width tells.
    const auto* boxes = without.Render(Korean());
    ASSERT_NE(boxes, nullptr);
    EXPECT_LT(boxes->width, kFullWidthOfThreeSyllables) << boxes->width;

    // Same font list as before, so the fallback is the only difference. Three real syllables come
    // to about 3 * 0.9 * 32 = 86 pixels.
    TextRenderer with(canvas.renderer(), resources, {"Fonts/NotoSans-Regular"});
    with.AddSystemFallback(*cjk);
    const auto* hangul = with.Render(Korean());
    ASSERT_NE(hangul, nullptr);
    EXPECT_GE(hangul->width, kFullWidthOfThreeSyllables) << hangul->width;
}

TEST(TextRendererCjk, AMissingSystemFontIsLoggedOnceAndTextStillDraws) {
    platform::FileResourceStore resources(AssetsDir());
    OffscreenCanvas canvas(600, 200);
    TextRenderer text(canvas.renderer(), resources, {"Fonts/NotoSans-Regular"});
    text.AddSystemFallback("/nonexistent/NotoSansCJK-Regular.ttc");
    // Capturing starts after the fallback is added, so the single line counted below has to come
    // from a Render call.
    engine::LogCapture log;
    // Each size makes a different request, so a complaint repeated for every size would be counted
    // three times.
    for (float size : {20.0F, 32.0F, 48.0F}) {
        TextRequest request = Korean();
        request.pixelSize = size;
        EXPECT_NE(text.Render(request), nullptr);
    }
    int lines = 0;
    for (const auto& line : log.lines()) lines += line.find("/nonexistent/") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// The variable holds for the whole process, so it is unset at the end; EXPECT rather than ASSERT
// lets a failed check still reach that line.
TEST(CjkFont, TheEnvironmentChoosesOrDisablesTheFont) {
    ::setenv("QM_CJK_FONT", "/nonexistent/font.ttc", 1);
    EXPECT_FALSE(platform::sdl::FindCjkFont().has_value());
    const std::string shipped = AssetsDir() + "/Fonts/NotoSans-Regular.ttf";
    ::setenv("QM_CJK_FONT", shipped.c_str(), 1);
    EXPECT_EQ(platform::sdl::FindCjkFont(), shipped);
    ::unsetenv("QM_CJK_FONT");
}

}  // namespace
