#include <gtest/gtest.h>

#include <set>

#include "LevelGenerator.h"
#include "SolutionEnumerator.h"
#include "StageCheck.h"
#include "board/PackLine.h"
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

// What the packs rely on: the lines a level reports are its lines (starCount, and the
// pack line reads back the same), the holes are exactly the cells on no line, and the
// solution is the only one by a count that does not use the SAT solver.
TEST(LevelGenerator, ALevelIsWhatItReportsAndHasOneSolution) {
    for (int size : {5, 6}) {
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(size) + " seed " + std::to_string(seed));
            LevelGenerator::Options options;
            options.boardSize = size;
            options.seed = seed;
            const auto level = LevelGenerator::Generate(options);
            ASSERT_TRUE(level);
            const Stage& stage = level->stage;
            EXPECT_EQ(stage.boardSize, size);
            EXPECT_EQ(stage.starCount, static_cast<std::int32_t>(stage.lines.size()));
            const std::string packLine =
                PackLine::Format(stage, level->effort, static_cast<long long>(stage.hiddenSpots.size()));
            const auto reread = PackLine::Parse(packLine);
            ASSERT_TRUE(reread);
            EXPECT_EQ(*reread, stage);
            EXPECT_EQ(packLine.substr(0, packLine.find(',')), std::to_string(size));

            std::set<std::int32_t> onLines;
            for (const Line& line : stage.lines) {
                EXPECT_GE(line.line.size(), 3U);
                onLines.insert(line.line.begin(), line.line.end());
            }
            std::set<std::int32_t> holes(stage.hiddenSpots.begin(), stage.hiddenSpots.end());
            EXPECT_EQ(holes.size(), stage.hiddenSpots.size());  // no hole twice
            for (std::int32_t c = 0; c < size * size; ++c) {
                EXPECT_NE(onLines.count(c) == 1, holes.count(c) == 1) << "cell " << c;
            }
            EXPECT_EQ(SolutionEnumerator(stage).Count(2), 1) << StageFile::Write(stage);
        }
    }
}

}  // namespace
