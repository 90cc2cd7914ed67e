/*
 * Holds RankIndex to exact ranks, ranges and return values. A randomised suite applies the same
 * operations to the index and to a plain sorted model and compares them after each step, while the
 * fixed tests cover ties, range ends, extreme values, bulk builds, copies and moves.
 * CheckInvariants is called beside the answers because a damaged tree can still answer some
 * queries correctly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "rank/RankIndex.h"

namespace {

// The obvious reference: every entry in one sorted vector, found through a map.
class SortedModel {
public:
    // The old row goes first, because its place depends on the score and time about to be
    // replaced. Inserting at lower_bound then keeps the vector sorted. The result is always true,
    // since the model has no reserved id to refuse.
    bool Upsert(const RankEntry& e) {
        Remove(e.userId);
        rows_.insert(std::lower_bound(rows_.begin(), rows_.end(), e, RanksBefore), e);
        byUser_[e.userId] = e;
        return true;
    }
    bool OfferBest(const RankEntry& e) {
        const auto it = byUser_.find(e.userId);
        if (it != byUser_.end()) {
            const RankEntry& held = it->second;
            // Only a strictly better result passes. Against a held 1000 at time 100, both 900 at
            // 500 and 1000 at 50 are stored, while a repeat of 1000 at 100 is refused.
            if (!(e.score < held.score || (e.score == held.score && e.reachedAt < held.reachedAt)))
                return false;
        }
        return Upsert(e);
    }
    bool Remove(std::int32_t userId) {
        const auto it = byUser_.find(userId);
        if (it == byUser_.end()) return false;
        // The order ends with the user id, so no two rows compare equal and lower_bound lands on
        // exactly this user's row. The map entry supplies the search key and must therefore be
        // erased second.
        rows_.erase(std::lower_bound(rows_.begin(), rows_.end(), it->second, RanksBefore));
        byUser_.erase(it);
        return true;
    }
    // Ranks count from 1, the row at offset 0 having rank 1, which leaves 0 free to mean that the
    // user is absent.
    std::int32_t RankOf(std::int32_t userId) const {
        const auto it = byUser_.find(userId);
        if (it == byUser_.end()) return 0;
        return static_cast<std::int32_t>(
                   std::lower_bound(rows_.begin(), rows_.end(), it->second, RanksBefore) - rows_.begin()) +
               1;
    }
    const std::vector<RankEntry>& Rows() const { return rows_; }

private:
    // Both containers hold the same entries and must change together: the map supplies the score
    // and time needed to find a user's row by binary search.
    std::vector<RankEntry> rows_;
    std::map<std::int32_t, RankEntry> byUser_;
};

// A failed ASSERT returns from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void ExpectSame(const RankIndex& index, const SortedModel& model) {
    ASSERT_TRUE(index.CheckInvariants());
    const auto& rows = model.Rows();
    ASSERT_EQ(index.Size(), static_cast<std::int32_t>(rows.size()));
    // Asking for one row more than Size() would expose a surplus row that the count leaves out.
    EXPECT_EQ(index.Range(0, index.Size() + 1), rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(index.RankOf(rows[i].userId), static_cast<std::int32_t>(i) + 1)
            << "userId " << rows[i].userId;
    }
}

struct RandomRun {
    const char* name;
    std::int32_t userPool;   // userIds drawn from [-userPool / 4, userPool)
    std::int32_t scoreSpan;  // small spans make many ties
    std::int32_t timeSpan;
    std::int32_t growOps;  // ops weighted towards inserts, then as many weighted towards removal
};

class RankIndexRandom : public ::testing::TestWithParam<RandomRun> {};

TEST_P(RankIndexRandom, MatchesSortedModelThroughGrowthAndShrink) {
    const RandomRun run = GetParam();
    // The fixed seed makes a failing run repeat with the same operations on the same standard
    // library.
    std::mt19937 rng(20261222U);
    auto pick = [&](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng);
    };
    RankIndex index;
    SortedModel model;
    for (int phase = 0; phase < 2; ++phase) {
        // This widens the range that kind is drawn from. Phase 0 draws 0 to 10, so 1 value in 11
        // removes; phase 1 draws 0 to 17, so 8 in 18 do. The other ten values split evenly between
        // OfferBest and Upsert.
        const int removeWeight = phase == 0 ? 1 : 8;
        for (std::int32_t op = 0; op < run.growOps; ++op) {
            // Braces evaluate left to right, so id, score and time are drawn in a fixed order,
            // which plain function arguments would not promise.
            const RankEntry e{pick(-run.userPool / 4, run.userPool - 1), pick(0, run.scoreSpan),
                              pick(0, run.timeSpan)};
            const int kind = pick(0, 9 + removeWeight);
            if (kind < 5) {
                ASSERT_EQ(index.OfferBest(e.userId, e.score, e.reachedAt), model.OfferBest(e));
            } else if (kind < 10) {
                ASSERT_EQ(index.Upsert(e.userId, e.score, e.reachedAt), model.Upsert(e));
            } else {
                ASSERT_EQ(index.Remove(e.userId), model.Remove(e.userId));
            }
            // The rank is compared after refused offers and removals too; for an absent user both
            // sides must answer 0.
            ASSERT_EQ(index.RankOf(e.userId), model.RankOf(e.userId));
            if (index.Size() > 0) {
                const std::int32_t at = pick(0, index.Size() - 1);
                ASSERT_EQ(index.At(at), model.Rows()[static_cast<std::size_t>(at)]);
                const std::int32_t count = pick(1, 120);
                // The model's end is clipped because the range may run past the last row: at 95
                // with count 20 in 100 rows, five rows are expected.
                const auto end =
                    std::min<std::size_t>(model.Rows().size(), static_cast<std::size_t>(at + count));
                ASSERT_EQ(index.Range(at, count),
                          std::vector<RankEntry>(model.Rows().begin() + at, model.Rows().begin() + end));
            }
            // A full comparison visits every row, so it runs at every 2500th operation and once
            // more after each phase.
            if (op % 2500 == 0) {
                ASSERT_NO_FATAL_FAILURE(ExpectSame(index, model));
            }
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(index, model));
    }
    // Empty it completely: the tree must collapse back to a lone leaf.
    for (const RankEntry& e : std::vector<RankEntry>(model.Rows())) {
        // The loop walks a copy of the rows, since model.Remove erases from the vector itself.
        ASSERT_TRUE(index.Remove(e.userId));
        ASSERT_TRUE(model.Remove(e.userId));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSame(index, model));
    EXPECT_TRUE(index.Range(0, 10).empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, RankIndexRandom,
                         ::testing::Values(RandomRun{"FewPlayersManyTies", 300, 5, 3, 6000},
                                           RandomRun{"TwoLevels", 12000, 100000, 1000, 20000},
                                           RandomRun{"TwoLevelsManyTies", 10000, 20, 10, 16000}),
                         [](const ::testing::TestParamInfo<RandomRun>& run) {
                             // This text becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(run.param.name);
                         });

TEST(RankIndex, EmptyIndexAnswersNothing) {
    RankIndex index;
    EXPECT_EQ(index.Size(), 0);
    EXPECT_EQ(index.RankOf(1), 0);
    EXPECT_FALSE(index.Find(1).has_value());
    EXPECT_FALSE(index.At(0).has_value());
    EXPECT_TRUE(index.Range(0, 50).empty());
    EXPECT_FALSE(index.Remove(1));
    EXPECT_TRUE(index.CheckInvariants());
    index.Clear();
    EXPECT_TRUE(index.CheckInvariants());
}

TEST(RankIndex, TiesGoToTheEarlierTimeThenTheLowerUserId) {
    RankIndex index;
    index.Upsert(30, 500, 20);
    index.Upsert(10, 500, 20);
    index.Upsert(20, 500, 10);
    index.Upsert(40, 499, 99);
    index.Upsert(5, 501, 0);
    // Scores alone place 499 first and 501 last. Of the three at 500, time 10 puts user 20 ahead,
    // and users 10 and 30, both at time 20, are settled by id.
    EXPECT_EQ(
        index.Range(0, 10),
        (std::vector<RankEntry>{{40, 499, 99}, {20, 500, 10}, {10, 500, 20}, {30, 500, 20}, {5, 501, 0}}));
    EXPECT_EQ(index.RankOf(40), 1);
    EXPECT_EQ(index.RankOf(20), 2);
    EXPECT_EQ(index.RankOf(10), 3);
    EXPECT_EQ(index.RankOf(30), 4);
    EXPECT_EQ(index.RankOf(5), 5);
}

TEST(RankIndex, OfferBestKeepsTheLowerScoreAndOnEqualScoreTheEarlierTime) {
    struct Case {
        const char* what;
        std::int32_t score;
        std::int64_t at;
        bool stored;
        RankEntry held;
    };
    const Case cases[] = {
        {"lower score, later", 900, 500, true, {7, 900, 500}},
        {"equal score, earlier", 1000, 50, true, {7, 1000, 50}},
        {"equal score, same time", 1000, 100, false, {7, 1000, 100}},
        {"equal score, later", 1000, 150, false, {7, 1000, 100}},
        {"higher score, earlier", 1001, 1, false, {7, 1000, 100}},
    };
    for (const Case& c : cases) {
        RankIndex index;
        // Each case starts again from user 7 at 1000, time 100, so no case depends on what an
        // earlier one stored.
        ASSERT_TRUE(index.OfferBest(7, 1000, 100));
        EXPECT_EQ(index.OfferBest(7, c.score, c.at), c.stored) << c.what;
        EXPECT_EQ(index.Find(7), c.held) << c.what;
        // An accepted offer must replace the held row, not add a second one for the same user.
        EXPECT_EQ(index.Size(), 1) << c.what;
    }
}

TEST(RankIndex, UpsertReplacesEvenWithAWorseScore) {
    RankIndex index;
    index.Upsert(1, 100, 1);
    index.Upsert(2, 200, 1);
    EXPECT_TRUE(index.Upsert(1, 300, 2));
    EXPECT_EQ(index.Find(1), (RankEntry{1, 300, 2}));
    // Going from 100 to 300 moves player 1 behind player 2's 200; a leftover old row would show
    // here or in the size.
    EXPECT_EQ(index.RankOf(1), 2);
    EXPECT_EQ(index.RankOf(2), 1);
    EXPECT_EQ(index.Size(), 2);
}

TEST(RankIndex, RangeAtTheEnds) {
    RankIndex index;
    for (std::int32_t u = 1; u <= 200; ++u) index.Upsert(u, u * 10, 0);
    // Offsets start at 0, so 199 is the last of the 200 rows and the count of 50 is cut to one.
    EXPECT_EQ(index.Range(199, 50), (std::vector<RankEntry>{{200, 2000, 0}}));
    EXPECT_TRUE(index.Range(200, 50).empty());
    EXPECT_TRUE(index.Range(-1, 50).empty());
    EXPECT_TRUE(index.Range(0, 0).empty());
    EXPECT_TRUE(index.Range(0, -5).empty());
    // 150 plus this count does not fit in 32 bits, so the end must be clipped without forming that
    // sum as an int32. Rows 150 to 199 remain.
    EXPECT_EQ(index.Range(150, INT32_MAX).size(), 50U);
    EXPECT_EQ(index.Range(0, 1), (std::vector<RankEntry>{{1, 10, 0}}));
    EXPECT_EQ(index.At(199), (RankEntry{200, 2000, 0}));
    EXPECT_FALSE(index.At(200).has_value());
    EXPECT_FALSE(index.At(-1).has_value());
}

TEST(RankIndex, RefusesTheReservedUserIdButTakesExtremeValues) {
    RankIndex index;
    EXPECT_FALSE(index.Upsert(RankIndex::kInvalidUserId, 1, 1));
    EXPECT_FALSE(index.OfferBest(RankIndex::kInvalidUserId, 1, 1));
    EXPECT_FALSE(index.Remove(RankIndex::kInvalidUserId));
    EXPECT_EQ(index.RankOf(RankIndex::kInvalidUserId), 0);
    EXPECT_EQ(index.Size(), 0);
    // Two of these users share the score INT32_MIN and are split by time, INT64_MIN before
    // INT64_MAX. Comparing by subtraction would overflow on such values.
    index.Upsert(INT32_MAX, INT32_MIN, INT64_MAX);
    index.Upsert(0, INT32_MAX, INT64_MIN);
    index.Upsert(INT32_MIN + 1, INT32_MIN, INT64_MIN);
    EXPECT_EQ(index.Range(0, 3), (std::vector<RankEntry>{{INT32_MIN + 1, INT32_MIN, INT64_MIN},
                                                         {INT32_MAX, INT32_MIN, INT64_MAX},
                                                         {0, INT32_MAX, INT64_MIN}}));
    EXPECT_TRUE(index.CheckInvariants());
}

TEST(RankIndex, BuildKeepsTheLastOccurrenceAndSkipsTheReservedId) {
    RankIndex index;
    index.Upsert(99, 1, 1);  // replaced by the build
    // The last row wins, not the best: user 1 ends at 30 after 50, but user 2 ends at 70 although
    // 40 came first. With the reserved id skipped, three of the six rows remain.
    index.Build(
        {{1, 50, 0}, {2, 40, 0}, {1, 30, 5}, {RankIndex::kInvalidUserId, 1, 1}, {3, 60, 0}, {2, 70, 1}});
    EXPECT_TRUE(index.CheckInvariants());
    EXPECT_EQ(index.Range(0, 10), (std::vector<RankEntry>{{1, 30, 5}, {3, 60, 0}, {2, 70, 1}}));
    EXPECT_EQ(index.RankOf(99), 0);
}

TEST(RankIndex, BuildAtEverySizeThatChangesTheShapeThenKeepsWorking) {
    std::mt19937 rng(7U);
    // Neighbouring sizes such as 3071, 3072 and 3073 would expose an off-by-one in how a build
    // shares out its rows, and 0 covers a build from nothing.
    for (const std::int32_t n : {0, 1, 47, 48, 49, 64, 65, 3071, 3072, 3073, 150000}) {
        std::vector<RankEntry> entries;
        for (std::int32_t u = 0; u < n; ++u) {
            // The ids 1, 4, 7 and so on are distinct, so the build has no duplicates to drop and
            // all n rows must come back.
            entries.push_back(
                {u * 3 + 1, static_cast<std::int32_t>(rng() % 5000), static_cast<std::int64_t>(rng() % 50)});
        }
        RankIndex index;
        index.Build(entries);
        ASSERT_TRUE(index.CheckInvariants()) << n;
        std::sort(entries.begin(), entries.end(), RanksBefore);
        ASSERT_EQ(index.Range(0, n), entries) << n;
        if (n > 0) {
            EXPECT_EQ(index.RankOf(entries.back().userId), n);
            EXPECT_EQ(index.RankOf(entries.front().userId), 1);
        }
        // Changes after a bulk build split and merge the evenly filled nodes.
        const std::int32_t changes = std::min(n, 4000);
        // Each pass removes the best remaining original row and adds one new player, so the size
        // is n again after every pass. Removing in rank order drains the front of the tree while
        // the inserts land at random scores.
        for (std::int32_t k = 0; k < changes; ++k) {
            ASSERT_TRUE(index.Remove(entries[static_cast<std::size_t>(k)].userId)) << n;
            // The new ids -1, -2 and so on cannot meet the positive ids of the build, so each of
            // these is an insert and not a replacement.
            ASSERT_TRUE(index.Upsert(-k - 1, static_cast<std::int32_t>(rng() % 5000), 0));
        }
        ASSERT_TRUE(index.CheckInvariants()) << n;
        EXPECT_EQ(index.Size(), n);
        for (std::int32_t k = 0; k < changes; ++k) {
            EXPECT_EQ(index.RankOf(entries[static_cast<std::size_t>(k)].userId), 0);
        }
    }
}

// Enough entries for three inner levels, so that inner splits and merges happen at
// every level, including the root growing and collapsing.
TEST(RankIndex, LargeChurnKeepsEveryRankRight) {
    constexpr std::int32_t kPlayers = 250000;
    std::mt19937 rng(99U);
    std::vector<RankEntry> held;
    for (std::int32_t u = 0; u < kPlayers; ++u) {
        // The shift leaves 31 bits, so the ids are never negative, but they can repeat.
        held.push_back({static_cast<std::int32_t>(rng() >> 1), static_cast<std::int32_t>(rng() % 100000),
                        static_cast<std::int64_t>(rng() % 1000)});
    }
    std::sort(held.begin(), held.end(),
              [](const RankEntry& a, const RankEntry& b) { return a.userId < b.userId; });
    // unique drops only adjacent repeats, which is why the sort by user id comes first. A repeated
    // id would leave more rows in held than in the index and could make an OfferBest below return
    // false.
    held.erase(std::unique(held.begin(), held.end(),
                           [](const RankEntry& a, const RankEntry& b) { return a.userId == b.userId; }),
               held.end());
    // The shuffle undoes the id order, so that inserts and removals reach the tree in random
    // order.
    std::shuffle(held.begin(), held.end(), rng);

    // The expected rows are taken by value, because sorting the caller's vector would destroy the
    // random order its removals rely on.
    auto expectMatches = [](const RankIndex& index, std::vector<RankEntry> expected) {
        ASSERT_TRUE(index.CheckInvariants());
        std::sort(expected.begin(), expected.end(), RanksBefore);
        ASSERT_EQ(index.Range(0, index.Size() + 1), expected);
        for (std::size_t i = 0; i < expected.size(); i += 97) {
            ASSERT_EQ(index.RankOf(expected[i].userId), static_cast<std::int32_t>(i) + 1);
        }
    };

    RankIndex index;
    for (const RankEntry& e : held) ASSERT_TRUE(index.OfferBest(e.userId, e.score, e.reachedAt));
    ASSERT_NO_FATAL_FAILURE(expectMatches(index, held));

    // Drop a random half, improve a quarter, then drop everything in random order.
    const std::size_t half = held.size() / 2;
    for (std::size_t i = 0; i < half; ++i) ASSERT_TRUE(index.Remove(held[i].userId));
    // held mirrors the index throughout, so the removed half has to leave it as well.
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(half));
    for (std::size_t i = 0; i < held.size(); i += 4) {
        // One point less at the same time is strictly better, so the offer must be accepted.
        held[i].score -= 1;
        ASSERT_TRUE(index.OfferBest(held[i].userId, held[i].score, held[i].reachedAt));
    }
    ASSERT_NO_FATAL_FAILURE(expectMatches(index, held));

    std::shuffle(held.begin(), held.end(), rng);
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_TRUE(index.Remove(held[i].userId));
        // At this point exactly 100 players are left, and they are the last 100 of held. With 1000
        // players this would be at i = 899.
        if (i + 1 == held.size() - 100) {
            ASSERT_NO_FATAL_FAILURE(expectMatches(index, {held.end() - 100, held.end()}));
        }
    }
    EXPECT_EQ(index.Size(), 0);
    EXPECT_TRUE(index.CheckInvariants());
}

TEST(RankIndex, CopiesAreIndependentAndMovedFromIsEmptyAndUsable) {
    RankIndex a;
    // Scores fall as ids rise, so player 5000 leads with 5000 and player 4999 follows with 5001.
    for (std::int32_t u = 1; u <= 5000; ++u) a.Upsert(u, 10000 - u, 0);
    RankIndex b = a;
    // Removing the leader from the copy must leave the source untouched, so the two cannot share
    // nodes.
    b.Remove(5000);
    EXPECT_EQ(a.RankOf(5000), 1);
    EXPECT_EQ(b.RankOf(5000), 0);
    EXPECT_EQ(b.RankOf(4999), 1);

    RankIndex c = std::move(a);
    EXPECT_EQ(c.Size(), 5000);
    EXPECT_TRUE(c.CheckInvariants());
    EXPECT_EQ(a.Size(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is documented
    EXPECT_TRUE(a.CheckInvariants());
    a.Upsert(1, 1, 1);
    EXPECT_EQ(a.RankOf(1), 1);
    // The target still holds 4999 rows here, so the move assignment has to discard them before it
    // takes over the 5000.
    b = std::move(c);
    EXPECT_EQ(b.Size(), 5000);
    EXPECT_EQ(c.Size(), 0);  // NOLINT(bugprone-use-after-move)
}

TEST(RankIndex, ClearReleasesMemoryAndTheIndexStaysUsable) {
    RankIndex index;
    for (std::int32_t u = 0; u < 10000; ++u) index.Upsert(u, u, 0);
    // 10000 rows at 16 bytes each give a floor of 160000 bytes, whatever the index needs on top.
    EXPECT_GT(index.MemoryBytes(), 10000U * 16U);
    index.Clear();
    // Exactly 0 means Clear gives its buffers back and does not keep them for reuse.
    EXPECT_EQ(index.MemoryBytes(), 0U);
    EXPECT_EQ(index.RankOf(5), 0);
    index.Upsert(5, 1, 1);
    EXPECT_EQ(index.RankOf(5), 1);
    EXPECT_TRUE(index.CheckInvariants());
}

}  // namespace
