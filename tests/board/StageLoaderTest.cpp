// GetStageData: level files by number from the resource store.
#include <gtest/gtest.h>

#include "board/StageLoader.h"
#include "engine/Log.h"
#include "platform/headless/MemoryResourceStore.h"

namespace {

constexpr const char* kLevel =
    R"({"boardSize":5,"starCount":2,"lines":[{"line":[0,5,10]},{"line":[4,9]}],"hiddenSpots":[24]})";

TEST(StageLoader, ReadsTheLevelFileOfALevelNumber) {
    platform::MemoryResourceStore store;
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
    store.Put("Stages/stage_3", R"({"boardSize":5,"lines":[{"line":[0,)");
    store.Put("Stages/stage_4", R"({"boardSize":"five"})");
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
    a->lines[0].Add(15);
    a->hiddenSpots.clear();
    EXPECT_EQ(b->lines[0].line, (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(b->hiddenSpots, (std::vector<std::int32_t>{24}));
}

TEST(StageLoader, EmptyOrMissingHiddenSpotsMeanNoHoles) {
    platform::MemoryResourceStore store;
    store.Put("Stages/stage_1", R"({"boardSize":5,"lines":[{"line":[0,5]}],"hiddenSpots":[]})");
    store.Put("Stages/stage_2", R"({"boardSize":5,"lines":[{"line":[0,5]}]})");
    EXPECT_TRUE(StageLoader::GetStageData(store, 1)->hiddenSpots.empty());
    EXPECT_TRUE(StageLoader::GetStageData(store, 2)->hiddenSpots.empty());
}

}  // namespace
