/*
 * Checks the level format apart from any board. Parse turns JSON text into a Stage and refuses
 * wrong shapes and number types; Write turns a Stage back into text. Whether the cells lie on the
 * board is a separate question, put to CheckStageFitsBoard after parsing, which answers with an
 * empty string when the stage fits.
 */
#include "board/StageFile.h"

#include <gtest/gtest.h>

namespace {

// Keys and spacing are exactly as Write puts them out, so the round trip can compare the text
// itself.
constexpr const char* kExample =
    R"({"boardSize":5,"starCount":2,"lines":[{"line":[0,5,10]},{"line":[4,9]}],"hiddenSpots":[24]})";

TEST(StageFile, ReadsAndWritesTheExampleLevel) {
    auto stage = StageFile::Parse(kExample);
    ASSERT_TRUE(stage.has_value());
    EXPECT_EQ(stage->boardSize, 5);
    EXPECT_EQ(stage->starCount, 2);
    ASSERT_EQ(stage->lines.size(), 2U);
    EXPECT_EQ(stage->lines[0].line, (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(stage->lines[1].line, (std::vector<std::int32_t>{4, 9}));
    EXPECT_EQ(stage->hiddenSpots, (std::vector<std::int32_t>{24}));
    EXPECT_EQ(StageFile::Write(*stage), kExample);
}

TEST(StageFile, MissingKeysKeepDefaultsAndUnknownKeysAreIgnored) {
    // The trailing newline belongs to the case: white space after the object is accepted.
    auto stage = StageFile::Parse(R"({"boardSize":6,"extra":{"a":[1]},"lines":[{"line":[1,2]}]})" "\n");
    ASSERT_TRUE(stage.has_value());
    EXPECT_EQ(stage->boardSize, 6);
    EXPECT_EQ(stage->starCount, 0);
    EXPECT_TRUE(stage->hiddenSpots.empty());
    auto empty = StageFile::Parse("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, Stage{});
    EXPECT_EQ(StageFile::Write(Stage{}), R"({"boardSize":0,"starCount":0,"lines":[],"hiddenSpots":[]})");
}

TEST(StageFile, KeysMatchCaseSensitively) {
    auto stage = StageFile::Parse(R"({"BoardSize":9,"boardsize":8})");
    ASSERT_TRUE(stage.has_value());
    // Both spellings count as unknown keys, so the size keeps its default.
    EXPECT_EQ(stage->boardSize, 0);
}

TEST(StageFile, RefusesTextThatIsNotALevel) {
    // 4294967296 is 2 to the power of 32; cut down to 32 bits it would pass as 0.
    const char* bad[] = {
        "",
        "not json",
        "[1,2,3]",
        R"({"boardSize":5,)",
        R"({"boardSize":"5"})",
        R"({"boardSize":5.5})",
        R"({"boardSize":4294967296})",
        R"({"lines":[{"line":[0,"x"]}]})",
        R"({"lines":{"line":[0]}})",
        R"({"lines":[[0,1]]})",
        R"({"hiddenSpots":[1.5]})",
        R"({"hiddenSpots":null})",
    };
    for (const char* text : bad) {
        // Fresh for each text, so a message cannot be left over from the one before.
        std::string error;
        EXPECT_FALSE(StageFile::Parse(text, &error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Stage, FitsBoardOnlyWhenEveryIndexIsOnIt) {
    auto stage = StageFile::Parse(kExample).value();
    EXPECT_EQ(CheckStageFitsBoard(stage), "");
    struct Case {
        const char* what;
        Stage stage;
    };
    // Each case changes a copy of the fitting stage in one place.
    Stage outOfBoard = stage;
    outOfBoard.lines[1].Add(25);
    Stage negativeHole = stage;
    negativeHole.hiddenSpots.push_back(-1);
    Stage noSize = stage;
    noSize.boardSize = 0;
    Stage emptyLine = stage;
    // Adds a line without cells.
    emptyLine.lines.emplace_back();
    for (const Case& c : {Case{"index 25", outOfBoard}, Case{"hole -1", negativeHole},
                          Case{"size 0", noSize}, Case{"empty line", emptyLine}}) {
        EXPECT_NE(CheckStageFitsBoard(c.stage), "") << c.what;
    }
}

}  // namespace
