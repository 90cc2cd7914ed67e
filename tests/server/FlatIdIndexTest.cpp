#include "service/FlatIdIndex.h"

#include <gtest/gtest.h>

#include <unordered_map>

namespace {

TEST(FlatIdIndex, FindsWhatWasSetThroughGrowthAndCollisions) {
    FlatIdIndex index;
    EXPECT_EQ(index.Find(42), FlatIdIndex::kAbsent);
    std::unordered_map<std::int32_t, std::uint32_t> truth;
    // Ids that differ in their high bits only, spread ids, negative and zero ids.
    for (std::uint32_t i = 0; i < 20000; ++i) {
        const auto id = static_cast<std::int32_t>((i % 3 == 0) ? (i << 20) : (i * 2654435761u));
        index.Set(id, i);
        truth[id] = i;
    }
    index.Set(0, 7);
    truth[0] = 7;
    index.Set(-5, 8);
    truth[-5] = 8;
    // Setting an id again replaces its position.
    const auto again = static_cast<std::int32_t>(3u << 20);
    index.Set(again, 99);
    truth[again] = 99;
    EXPECT_EQ(index.Size(), truth.size());
    for (const auto& [id, position] : truth) EXPECT_EQ(index.Find(id), position) << id;
    for (std::int32_t id : {1, 2, 123456789, -1}) {
        if (!truth.count(id)) {
            EXPECT_EQ(index.Find(id), FlatIdIndex::kAbsent) << id;
        }
    }
}

}  // namespace
