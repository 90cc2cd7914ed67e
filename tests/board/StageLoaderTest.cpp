// GetStageData: level files by number from the resource store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board/StageLoader.h"
#include "engine/Log.h"
#include "platform/files/FileResourceStore.h"
#include "platform/headless/MemoryResourceStore.h"

namespace {

// Several tests repeat these numbers in their expected values: 0, 5, 10 for the first line, 4, 9
// for the second and 24 for the hidden spot. A change here has to be carried into them.
constexpr const char* kLevel =
    R"({"boardSize":5,"starCount":2,"lines":[{"line":[0,5,10]},{"line":[4,9]}],"hiddenSpots":[24]})";

TEST(StageLoader, ReadsTheLevelFileOfALevelNumber) {
    platform::MemoryResourceStore store;
    // The added newline shows that whitespace after the JSON does not make a level unreadable.
    store.Put("Stages/stage_12", std::string(kLevel) + "\n");
    EXPECT_EQ(StageLoader::EntryName(12), "Stages/stage_12");
    auto stage = StageLoader::GetStageData(store, 12);
    ASSERT_TRUE(stage.has_value());
    EXPECT_EQ(stage->boardSize, 5);
    ASSERT_EQ(stage->lines.size(), 2U);
    EXPECT_EQ(stage->lines[1].line, (std::vector<std::int32_t>{4, 9}));
    EXPECT_EQ(stage->hiddenSpots, (std::vector<std::int32_t>{24}));
}

TEST(StageLoader, MissingEmptyOrBrokenLevelsYieldNone) {
    platform::MemoryResourceStore store;
    store.Put("Stages/stage_2", "");
    // Cut off in the middle of an array, so parsing itself fails, while level 4 below is
    // well-formed JSON whose board size has the wrong type.
    store.Put("Stages/stage_3", R"({"boardSize":5,"lines":[{"line":[0,)");
    store.Put("Stages/stage_4", R"({"boardSize":"five"})");
    // The capture collects lines across all the calls below, so the check that it is empty has to
    // come before levels 3 and 4 are read.
    engine::LogCapture log;
    EXPECT_FALSE(StageLoader::GetStageData(store, 0).has_value());
    EXPECT_FALSE(StageLoader::GetStageData(store, 2301).has_value());
    EXPECT_FALSE(StageLoader::GetStageData(store, 2).has_value());
    EXPECT_TRUE(log.lines().empty());  // missing and empty are not reported
    EXPECT_FALSE(StageLoader::GetStageData(store, 3).has_value());
    EXPECT_TRUE(log.Contains("Stages/stage_3"));
    EXPECT_FALSE(StageLoader::GetStageData(store, 4).has_value());
    EXPECT_TRUE(log.Contains("Stages/stage_4"));
}

TEST(StageLoader, EveryCallReturnsAnIndependentRecord) {
    platform::MemoryResourceStore store;
    store.Put("Stages/stage_1", kLevel);
    auto a = StageLoader::GetStageData(store, 1);
    auto b = StageLoader::GetStageData(store, 1);
    ASSERT_TRUE(a && b);
    // If both records shared storage, b would now end its first line with 15 and have lost hidden
    // spot 24.
    a->lines[0].Add(15);
    a->hiddenSpots.clear();
    EXPECT_EQ(b->lines[0].line, (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(b->hiddenSpots, (std::vector<std::int32_t>{24}));
}

TEST(StageLoader, EmptyOrMissingHiddenSpotsMeanNoHoles) {
    platform::MemoryResourceStore store;
    store.Put("Stages/stage_1", R"({"boardSize":5,"lines":[{"line":[0,5]}],"hiddenSpots":[]})");
    // Here the key is left out altogether, while level 1 has it with an empty array; both must
    // read as an empty list.
    store.Put("Stages/stage_2", R"({"boardSize":5,"lines":[{"line":[0,5]}]})");
    EXPECT_TRUE(StageLoader::GetStageData(store, 1)->hiddenSpots.empty());
    EXPECT_TRUE(StageLoader::GetStageData(store, 2)->hiddenSpots.empty());
}

TEST(StageLoader, RefusesLevelsBeyondTheLimitsWithOneLogLineNamingTheFile) {
    const auto root = std::filesystem::temp_directory_path() / "stage_loader_limits";
    std::filesystem::create_directories(root / "Stages");
    auto write = [&](int level, const std::string& text) {
        // Binary mode keeps the text byte for byte. The temporary stream is closed at the end of
        // the statement, so the file is complete before the store reads it.
        std::ofstream(root / "Stages" / ("stage_" + std::to_string(level) + ".json"), std::ios::binary) << text;
    };
    write(1, R"({"boardSize":1000,"starCount":1,"lines":[{"line":[0,1]}],"hiddenSpots":[]})");
    // Board size 15 is the top of the accepted range, so the size passes and the missing lines are
    // what gets reported.
    write(2, R"({"boardSize":15,"starCount":0,"lines":[],"hiddenSpots":[0,1,2]})");
    // Level 4 loads the same JSON without the padding, so only the 300 * 1024 = 307200 extra
    // spaces can cause the refusal.
    write(3, std::string(kLevel) + std::string(300 * 1024, ' '));
    write(4, kLevel);
    platform::FileResourceStore store(root);
    struct Case {
        int level;
        const char* reason;
    };
    for (const Case& c : {Case{1, "board size 1000 is outside 5 to 15"}, Case{2, "the level has no lines"},
                          Case{3, "the file is larger than"}}) {
        SCOPED_TRACE(c.level);
        // A new capture for each case makes the count of one line apply to this level alone.
        engine::LogCapture log;
        EXPECT_FALSE(StageLoader::GetStageData(store, c.level).has_value());
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_TRUE(log.Contains("stage_" + std::to_string(c.level) + ".json"));
        EXPECT_TRUE(log.Contains(c.reason));
    }
    EXPECT_TRUE(StageLoader::GetStageData(store, 4).has_value());
    std::filesystem::remove_all(root);
}

}  // namespace
