#include <gtest/gtest.h>

#include <algorithm>

#include "ColourPlacement.h"
#include "ColourVision.h"
#include "PaletteFile.h"
#include "board/StageFile.h"

namespace {

std::string SourceFile(const std::string& relative) {
    const char* source = std::getenv("QM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/" + relative;
}

TEST(ColourVision, Ciede2000MatchesPublishedPairs) {
    // Pairs 1, 7 and 17 of Sharma, Wu and Dalal's CIEDE2000 test data.
    EXPECT_NEAR(ColourVision::Ciede2000({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
    EXPECT_NEAR(ColourVision::Ciede2000({50, 0, 0}, {50, -1, 2}), 2.3669, 1e-4);
    EXPECT_NEAR(ColourVision::Ciede2000({50, 2.5, 0}, {73, 25, -18}), 27.1492, 1e-4);
    // Red and green, far apart for most players, come close for a protan or deutan one.
    const auto red = *ColourVision::ParseHex("#d55e00");
    const auto green = *ColourVision::ParseHex("#009e73");
    const double normal = ColourVision::Ciede2000(ColourVision::ToLab(red), ColourVision::ToLab(green));
    EXPECT_LT(ColourVision::WorstDistance(red, green), normal / 2);
    EXPECT_FALSE(ColourVision::ParseHex("d55e00"));
    EXPECT_FALSE(ColourVision::ParseHex("#d55e0g"));
}

// Every shipped 15x15 level with the most lines: the placement keeps each line (cells
// and direction), does not depend on the input order, and gets touching lines apart.
TEST(ColourPlacement, ReordersOnlyAndSeparatesTouchingLines) {
    std::string error;
    const auto palette = PaletteFile::Read(SourceFile("assets/Resources/QeSingleton/SpritePool.json"), &error);
    ASSERT_TRUE(palette) << error;
    const ColourPlacement placement(*palette);
    for (int number : {2178, 2250, 2269}) {
        SCOPED_TRACE(number);
        auto stage = StageFile::LoadFile(
            SourceFile("assets/Resources/Stages/stage_" + std::to_string(number) + ".json"), &error);
        ASSERT_TRUE(stage) << error;
        const Stage placed = placement.Place(*stage, 2300);
        auto sorted = [](std::vector<Line> lines) {
            std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.line < b.line; });
            return lines;
        };
        EXPECT_EQ(sorted(placed.lines), sorted(stage->lines));
        EXPECT_EQ(placed.hiddenSpots, stage->hiddenSpots);
        EXPECT_GE(placement.SmallestTouchingDistance(placed), 10.0);
        // The shipped file is already the placement's answer; any input order gives it.
        EXPECT_EQ(placed, *stage);
        Stage shuffled = *stage;
        std::reverse(shuffled.lines.begin(), shuffled.lines.end());
        EXPECT_EQ(placement.Place(shuffled, 2300), placed);
        // In the order of the palette, the 24 colours include pairs under 10 apart.
        Stage plain = placed;
        std::sort(plain.lines.begin(), plain.lines.end(), [](const Line& a, const Line& b) { return a.line < b.line; });
        EXPECT_LT(placement.SmallestTouchingDistance(plain), placement.SmallestTouchingDistance(placed));
    }
}

}  // namespace
