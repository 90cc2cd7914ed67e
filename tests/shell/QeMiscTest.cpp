/*
 * Checks Base64 encoding against known pairs and that a seeded shuffle is a repeatable
 * permutation.
 */
#include "shell/QeMisc.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

TEST(QeMisc, EncodeBase64MatchesTheStandardVectors) {
    // The last pair has bytes above 0x7F: C3 A9 FF gives "w6n/", which goes wrong if char is
    // sign-extended.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"{\"userId\":7}", "eyJ1c2VySWQiOjd9"}, {"\xc3\xa9\xff", "w6n/"},
    };
    for (auto [text, expected] : cases) {
        EXPECT_EQ(QeMisc::EncodeBase64(text), expected) << text;
    }
}

TEST(QeMisc, ShuffleKeepsTheElementsAndIsRepeatableForASeed) {
    std::vector<int> items(50);
    std::iota(items.begin(), items.end(), 0);
    auto a = items;
    auto b = items;
    platform::SeededRandom r1(42);
    platform::SeededRandom r2(42);
    QeMisc::Shuffle(a, r1);
    QeMisc::Shuffle(b, r2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, items);
    // Sorting undoes the shuffle, so equality proves that no element was lost or doubled.
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, items);
}

}  // namespace
