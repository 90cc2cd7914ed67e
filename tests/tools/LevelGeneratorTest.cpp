#include <gtest/gtest.h>

#include "LevelGenerator.h"
#include "StageCheck.h"
#include "board/StageFile.h"

namespace {

TEST(LevelGenerator, MakesTheSameUniqueLevelForTheSameSeed) {
    for (int size : {5, 7}) {
        SCOPED_TRACE(size);
        LevelGenerator::Options options;
        options.boardSize = size;
        options.seed = 99;
        const auto first = LevelGenerator::Generate(options);
        const auto second = LevelGenerator::Generate(options);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(StageFile::Write(first->stage), StageFile::Write(second->stage));
        EXPECT_EQ(first->effort, second->effort);
        const auto faults = StageCheck::Faults(first->stage, {});
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_EQ(first->stage.starCount, static_cast<int>(first->stage.lines.size()));
        options.seed = 100;
        const auto other = LevelGenerator::Generate(options);
        ASSERT_TRUE(other);
        EXPECT_NE(StageFile::Write(first->stage), StageFile::Write(other->stage));
    }
}

TEST(LevelGenerator, KeepsToTheLineLimit) {
    LevelGenerator::Options options;
    options.boardSize = 5;
    options.seed = 5;
    options.maxLines = 1;  // no 5x5 level here comes out with a single line
    EXPECT_FALSE(LevelGenerator::Generate(options));
    options.maxLines = 24;
    const auto level = LevelGenerator::Generate(options);
    ASSERT_TRUE(level);
    EXPECT_LE(level->stage.lines.size(), 24U);
}

}  // namespace
