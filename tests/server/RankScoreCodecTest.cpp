// The Redis rank encoding keeps the leaderboard order, ties included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "rank/RankScoreCodec.h"
#include "rank/RedisUrl.h"

namespace {

constexpr std::int64_t kOrigin = 1'800'000'000'000;

TEST(RankScoreCodec, SortedScoresAndMembersGiveTheLeaderboardOrder) {
    const RankScoreCodec codec(kOrigin);
    // Few scores and few times, so equal scores and equal times are common; userIds of
    // different lengths, so a member order by text would go wrong without the padding.
    std::mt19937 random(7);
    std::vector<RankEntry> entries;
    for (std::int32_t i = 0; i < 2000; ++i) {
        const std::int32_t userId = i % 3 == 0 ? i + 1 : 2147483647 - i * 7919;
        entries.push_back({userId, 500 + static_cast<std::int32_t>(random() % 4) * 10,
                           kOrigin + static_cast<std::int64_t>(random() % 3) * 1000});
    }
    entries.push_back({5, static_cast<std::int32_t>(RankScoreCodec::kScoreLimit - 1),
                       kOrigin + RankScoreCodec::kOffsetLimit - 1});
    entries.push_back({6, 1, kOrigin});

    struct Encoded {
        double score;
        std::string member;
        RankEntry entry;
        std::string row;
    };
    std::vector<Encoded> encoded;
    for (const auto& entry : entries) {
        const auto score = codec.Encode(entry.score, entry.reachedAt);
        ASSERT_TRUE(score) << entry;
        // What Redis holds is a double: it must hold the whole number exactly.
        const auto asDouble = static_cast<double>(*score);
        ASSERT_EQ(static_cast<std::int64_t>(asDouble), *score) << entry;
        encoded.push_back({asDouble, RankScoreCodec::Member(entry.userId), entry,
                           RankScoreCodec::Row(*score, entry.userId)});
        const auto back = codec.Decode(entry.userId, std::to_string(*score));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, entry);
        ASSERT_EQ(encoded.back().row.size(), RankScoreCodec::kRowSize);
        EXPECT_EQ(codec.FromRow(encoded.back().row), entry);
    }
    // Redis orders by score, then by member bytes.
    std::sort(encoded.begin(), encoded.end(), [](const Encoded& a, const Encoded& b) {
        return a.score != b.score ? a.score < b.score : a.member < b.member;
    });
    std::sort(entries.begin(), entries.end(), RanksBefore);
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(encoded[i].entry, entries[i]) << "position " << i;
    // The rows set (all scores equal) orders by its members' bytes alone.
    std::sort(encoded.begin(), encoded.end(),
              [](const Encoded& a, const Encoded& b) { return a.row < b.row; });
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(encoded[i].entry, entries[i]) << "row position " << i;
}

TEST(RankScoreCodec, RefusesWhatItCannotHoldAndTextsItDidNotMake) {
    const RankScoreCodec codec(kOrigin);
    EXPECT_FALSE(codec.Encode(0, kOrigin));
    EXPECT_FALSE(codec.Encode(RankScoreCodec::kScoreLimit, kOrigin));
    EXPECT_FALSE(codec.Encode(100, kOrigin - 1));
    EXPECT_FALSE(codec.Encode(100, kOrigin + RankScoreCodec::kOffsetLimit));
    for (const char* text : {"", "abc", "-5", "1.5", "1e300", "12x"})
        EXPECT_FALSE(codec.Decode(1, text)) << text;
    EXPECT_FALSE(codec.Decode(1, "5"));  // a score of 0
    EXPECT_EQ(RankScoreCodec::Member(42), "0000000042");
    EXPECT_EQ(RankScoreCodec::UserOf("2147483647"), 2147483647);
    for (const char* member : {"42", "0000000000", "2147483648", "00000000x1", "00000000421"}) {
        EXPECT_FALSE(RankScoreCodec::UserOf(member)) << member;
    }
    EXPECT_EQ(RankScoreCodec::Row((std::int64_t{1234} << 28) + 5, 42), "00003312493527090000000042");
    for (const char* row :
         {"", "00000331249664050000000042x", "0000033124966405000000004", "0000033124966405000000000a",
          "-0000331249664050000000042", "00000000000000050000000042", "99999999999999990000000042"}) {
        EXPECT_FALSE(codec.FromRow(row)) << row;
    }
}

TEST(RedisUrl, ParsesHostPortDatabaseAndMasksThePassword) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        int database;
        const char* described;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0, "redis://127.0.0.1:6380/0"},
        {"redis://cache:7000/3", true, "cache", 7000, 3, "redis://cache:7000/3"},
        {"redis://localhost", true, "localhost", 6379, 0, "redis://localhost:6379/0"},
        {"redis://:secret@10.0.0.2:6379/1", true, "10.0.0.2", 6379, 1, "redis://:***@10.0.0.2:6379/1"},
        {"http://127.0.0.1:6379", false, "", 0, 0, ""},
        {"redis://:6379", false, "", 0, 0, ""},
        {"redis://host:0", false, "", 0, 0, ""},
        {"redis://host:99999", false, "", 0, 0, ""},
        {"redis://host:6379/x", false, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto url = RedisUrl::Parse(c.text, error);
        ASSERT_EQ(url.has_value(), c.ok) << c.text << ": " << error;
        if (!url) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->database, c.database);
        EXPECT_EQ(url->Describe(), c.described);
    }
}

}  // namespace
