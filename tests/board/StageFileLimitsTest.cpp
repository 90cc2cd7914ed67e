// Level files the game and the tools refuse before they cost time or memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "board/StageFile.h"

namespace {

std::string Fixture(const std::string& name) {
    const char* source = std::getenv("QM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/fixtures/levels/" + name;
}

TEST(StageFileLimits, RefusesLevelsTheGameDoesNotDraw) {
    // `reason` is the whole error text, compared for equality.
    struct Case {
        const char* file;
        const char* reason;
    };
    for (const Case& c : {Case{"board_size_1000.json", "board size 1000 is outside 5 to 15"},
                          Case{"all_holes_15x15.json", "the level has no lines"}}) {
        SCOPED_TRACE(c.file);
        std::string error;
        // LoadFile applies the limits on top of reading; ReadText below only fetches the text.
        EXPECT_FALSE(StageFile::LoadFile(Fixture(c.file), &error));
        EXPECT_EQ(error, c.reason);
        // The format itself reads them: only the limits refuse.
        EXPECT_TRUE(StageFile::ReadText(Fixture(c.file), &error));
    }
    std::string error;
    EXPECT_FALSE(StageFile::Load(R"({"boardSize":4,"lines":[{"line":[0,1]}]})", &error));
    EXPECT_EQ(error, "board size 4 is outside 5 to 15");
    // A 5x5 board ends at cell 24, so 25 is the first index outside.
    EXPECT_FALSE(StageFile::Load(R"({"boardSize":5,"lines":[{"line":[0,25]}]})", &error));
    EXPECT_NE(error.find("cell 25 outside the board"), std::string::npos) << error;
    EXPECT_FALSE(StageFile::Load("[1,2]", &error));
    // The same string serves all these calls, so a failing call must replace the old text, not
    // append to it.
    EXPECT_EQ(error, "the level is not a JSON object");
    const auto demo = StageFile::LoadFile(Fixture("demo_5x5.json"), &error);
    ASSERT_TRUE(demo) << error;
    EXPECT_EQ(demo->boardSize, 5);
}

TEST(StageFileLimits, ReadsNoMoreThanTheLimitOfAFile) {
    std::string error;
    // An endless file: refused after the limit, not read to its end.
    EXPECT_FALSE(StageFile::ReadText("/dev/zero", &error));
    // The number is kMaxFileBytes, 256 * 1024, written out so that a changed limit shows up here.
    EXPECT_EQ(error, "the file is larger than 262144 bytes");

    const auto path = std::filesystem::temp_directory_path() / "stage_file_limits_big.json";
    {
        // A valid level padded with spaces to one byte over the limit.
        std::ofstream out(path, std::ios::binary);
        // The stream lives in its own block, so it is closed and the file fully written before
        // LoadFile reads it.
        const std::string level = R"({"boardSize":5,"starCount":1,"lines":[{"line":[0,1,2]}],"hiddenSpots":[]})";
        out << level << std::string(StageFile::kMaxFileBytes + 1 - level.size(), ' ');
    }
    EXPECT_FALSE(StageFile::LoadFile(path.string(), &error));
    EXPECT_EQ(error, "the file is larger than 262144 bytes");
    // Cuts off the one space too many. The JSON stays whole, and a file of exactly the limit is
    // accepted.
    std::filesystem::resize_file(path, StageFile::kMaxFileBytes);
    EXPECT_TRUE(StageFile::LoadFile(path.string(), &error)) << error;
    std::filesystem::remove(path);

    EXPECT_FALSE(StageFile::ReadText("/no/such/level.json", &error));
    EXPECT_EQ(error, "cannot be opened");
    // The limit also holds for text passed in memory, not just for files.
    EXPECT_FALSE(StageFile::Load(std::string(StageFile::kMaxFileBytes + 1, ' '), &error));
    EXPECT_EQ(error, "the file is larger than 262144 bytes");
}

}  // namespace
