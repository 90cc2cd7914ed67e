/*
 * Pins down the one-line text form of a level: literal strings are parsed and the resulting Stage
 * compared, then a Stage is formatted and parsed back. The round trip ties both directions
 * together, so a change of separators or field order has to be made in Parse and Format alike.
 */
#include <gtest/gtest.h>

#include "board/PackLine.h"

namespace {

TEST(PackLine, ParsesTheExampleAndIgnoresUnreadFieldsAndExtraParts) {
    // The second and third fields need not be numbers, and a later part is cut at its ",,", so
    // "4,9,,whatever" gives {4, 9}.
    const auto stage = PackLine::Parse("5,x,y,2,,24;0,5,10;4,9,,whatever");
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->boardSize, 5);
    EXPECT_EQ(stage->starCount, 2);
    EXPECT_EQ(stage->hiddenSpots, (std::vector<std::int32_t>{24}));
    ASSERT_EQ(stage->lines.size(), 2U);
    EXPECT_EQ(stage->lines[0].line, (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(stage->lines[1].line, (std::vector<std::int32_t>{4, 9}));
}

TEST(PackLine, HolesAreColonSeparatedAndMayBeEmpty) {
    auto stage = PackLine::Parse("6,0,0,1,,;0,1");
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->hiddenSpots.empty());
    stage = PackLine::Parse("6,0,0,1,,3:4:35;0,1");
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->hiddenSpots, (std::vector<std::int32_t>{3, 4, 35}));
}

TEST(PackLine, RejectsBadLinesWithAReason) {
    // Numbers are read strictly: "+1", "1 " with its trailing space and 99999999999, which
    // overflows 32 bits, all fail, as does the empty hole after "1:".
    for (const char* bad :
         {"", "5,0,0,2", "5,0,2,,;0,1", "5,0,0,2,,;0,1,;2", "5,0,0,2,,;0,1;", "5,0,0,2,,1:;0,1",
          "5,0,0,2,,;0,+1", "5,0,0,2,,;0,1 ", "5,0,0,99999999999,,;0,1", "-,0,0,2,,;0,1"}) {
        std::string error;
        EXPECT_FALSE(PackLine::Parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(PackLine, FormatRoundTrips) {
    Stage stage;
    stage.boardSize = 7;
    stage.starCount = 2;
    stage.lines = {Line{{0, 1, 2}}, Line{{48, 47, -3}}};
    stage.hiddenSpots = {9, 10};
    const std::string text = PackLine::Format(stage, 123, 2);
    // The 123 and the 2 after it are dropped by Parse, so they cannot upset the comparison. Cell
    // -3 survives because neither direction checks cells against the board.
    EXPECT_EQ(text, "7,123,2,2,,9:10;0,1,2;48,47,-3");
    EXPECT_EQ(PackLine::Parse(text), stage);
    stage.hiddenSpots.clear();
    EXPECT_EQ(PackLine::Parse(PackLine::Format(stage)), stage);
}

}  // namespace
