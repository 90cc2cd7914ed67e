/*
 * Checks that an avatar stored as 0 is replaced by a drawn number from 1 to 30, which is saved and
 * then returned unchanged, and that 1 is used when the store or the random source is null.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/Random.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "player/AvatarChoice.h"
#include "player/PrefKeys.h"

namespace {

TEST(AvatarChoice, AnUnsetAvatarIsDrawnUniformlyAndStoredThenKept) {
    platform::SeededRandom random(7);
    platform::MemoryPreferenceStore prefs;
    std::set<int> drawn;
    for (int i = 0; i < 300; ++i) {
        // Writing 0 makes the avatar unset again, so each pass draws anew from the same seeded
        // sequence.
        prefs.SetInt(PrefKeys::Avatar, 0);
        const int avatar = AvatarChoice::Ensure(&prefs, &random);
        ASSERT_GE(avatar, 1);
        ASSERT_LE(avatar, 30);
        EXPECT_EQ(prefs.GetInt(PrefKeys::Avatar, -1), avatar);
        EXPECT_EQ(AvatarChoice::Ensure(&prefs, &random), avatar) << "kept once stored";
        drawn.insert(avatar);
    }
    EXPECT_EQ(drawn.size(), 30u) << "every picture can come up, the ends included";
}

TEST(AvatarChoice, WithoutARandomSourceOrAStoreItIsTheFirstPicture) {
    platform::MemoryPreferenceStore prefs;
    EXPECT_EQ(AvatarChoice::Ensure(&prefs, nullptr), 1);
    EXPECT_EQ(prefs.GetInt(PrefKeys::Avatar, -1), 1);
    platform::SeededRandom random(7);
    EXPECT_EQ(AvatarChoice::Ensure(nullptr, &random), 1);
}

}  // namespace
