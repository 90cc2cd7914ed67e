/*
 * Checks the table of entries keyed by user id against std::unordered_map through random assigns
 * and erases, then its empty, reserved and moved-from states. Assign answers true for a new id and
 * false for a replacement, and Find gives null for an absent one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "rank/RankUserTable.h"

namespace {

// Ids that share a home slot stress the probe runs and the backward-shift removal.
TEST(RankUserTable, MatchesAMapUnderRandomAssignAndErase) {
    std::mt19937 rng(5U);
    RankUserTable table;
    std::unordered_map<std::int32_t, RankEntry> model;
    for (int op = 0; op < 200000; ++op) {
        // Multiples of 2^20 all land in few home slots while the table is small.
        const auto id = static_cast<std::int32_t>(op % 3 == 0 ? (rng() % 64) << 20 : rng() % 5000);
        if (rng() % 3 == 0) {
            ASSERT_EQ(table.Erase(id), model.erase(id) == 1);
        } else {
            // The step number goes into the time field, so an outdated entry can never equal the
            // current one.
            const RankEntry e{id, static_cast<std::int32_t>(rng()), op};
            // The model is asked before it stores the id, since afterwards contains would always
            // be true.
            ASSERT_EQ(table.Assign(e), !model.contains(id));
            model[id] = e;
        }
        const RankEntry* found = table.Find(id);
        ASSERT_EQ(found != nullptr, model.contains(id));
        if (found != nullptr) {
            ASSERT_EQ(*found, model.at(id));
        }
        ASSERT_EQ(table.Size(), static_cast<std::int32_t>(model.size()));
    }
    // The count catches entries skipped or visited twice, and at() throws for an id the model does
    // not hold.
    std::int32_t seen = 0;
    table.ForEach([&](const RankEntry& e) {
        ++seen;
        EXPECT_EQ(model.at(e.userId), e);
    });
    EXPECT_EQ(seen, table.Size());
    for (const auto& [id, e] : model) ASSERT_EQ(*table.Find(id), e);
}

TEST(RankUserTable, EmptyReservedAndMovedFromTablesFindNothing) {
    RankUserTable table;
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_FALSE(table.Erase(1));
    table.Reserve(1000);
    // Reserve makes room without adding entries, so even this id must not be found.
    EXPECT_EQ(table.Find(RankUserTable::kEmpty), nullptr);
    EXPECT_TRUE(table.Assign({1, 2, 3}));
    RankUserTable moved = std::move(table);
    EXPECT_EQ(moved.Find(1)->score, 2);
    EXPECT_EQ(table.Find(1), nullptr);  // NOLINT(bugprone-use-after-move): documented empty state
    EXPECT_TRUE(table.Assign({1, 5, 6}));
    EXPECT_EQ(table.Find(1)->score, 5);
}

}  // namespace
