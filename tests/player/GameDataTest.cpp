// GameData: its starting state and the preference-backed properties.
#include <gtest/gtest.h>

#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "support/HeadlessWorld.h"

namespace {

using testsupport::HeadlessWorld;

TEST(GameData, StartsAsAFreshRun) {
    HeadlessWorld game;
    GameData* data = GameData::Instance();
    EXPECT_EQ(data->stage, 0);
    EXPECT_FALSE(data->currentStageData.has_value());
    EXPECT_FALSE(data->tournamentData.has_value());
    EXPECT_FALSE(data->userData.has_value());
    EXPECT_EQ(data->tournamentRefreshTime, 100000);
    EXPECT_EQ(data->currentGameMode, GameData::Screen::Door);
    EXPECT_EQ(data->flowCount, 0);
    EXPECT_FALSE(data->IsGameFinished);
    // Pins the enumerator's number, so adding or reordering values ahead of it fails here.
    EXPECT_EQ(static_cast<int>(GameData::Screen::TournamentGame), 4);
}

TEST(GameData, AFreshInstallHasThreeHintsFullVolumesAndNoProgress) {
    HeadlessWorld game;
    GameData* data = GameData::Instance();
    EXPECT_EQ(data->HintCount(), 3);
    EXPECT_EQ(data->BgmVolumn(), 100.0F);
    EXPECT_EQ(data->SoundFxVolumn(), 100.0F);
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::LastStage, PrefKeys::LastStageDefault), 0);
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::Avatar, PrefKeys::AvatarDefault), 0);
    // The 3 above came from the default alone; a getter that saved its default would create the
    // key.
    EXPECT_FALSE(game.prefs.HasKey(PrefKeys::Hint));  // reading writes nothing
}

TEST(GameData, EveryHintChangeIsFlushedByTheSetter) {
    HeadlessWorld game;
    GameData* data = GameData::Instance();
    data->SetHintCount(7);
    EXPECT_EQ(data->HintCount(), 7);
    EXPECT_EQ(game.prefs.FlushCount(), 1);
    // CommittedCopy holds only flushed values. The literal key pins the stored name, and the
    // fallback 3 differs from both 7 and 6, so a lost write cannot pass.
    EXPECT_EQ(game.prefs.CommittedCopy().GetInt("hint", 3), 7);
    data->SetHintCount(data->HintCount() - 1);
    EXPECT_EQ(game.prefs.CommittedCopy().GetInt("hint", 3), 6);
}

TEST(GameData, VolumesAreTruncatedStoredAndAppliedWithoutAFlush) {
    HeadlessWorld game;
    GameData* data = GameData::Instance();
    // The fraction is cut, not rounded: 37.9 is stored as 37 and applied as 0.37, 0.99 becomes 0,
    // and 64.5 is applied as 0.64.
    data->SetBgmVolumn(37.9F);
    EXPECT_EQ(game.prefs.GetInt("BgmVolumn", 100), 37);
    EXPECT_EQ(data->BgmVolumn(), 37.0F);
    EXPECT_FLOAT_EQ(game.audio.MusicVolume(), 0.37F);
    data->SetSoundFxVolumn(0.99F);
    EXPECT_EQ(game.prefs.GetInt("SoundFxVolumn", 100), 0);
    EXPECT_FLOAT_EQ(game.audio.EffectsVolume(), 0.0F);
    data->SetSoundFxVolumn(64.5F);
    EXPECT_FLOAT_EQ(game.audio.EffectsVolume(), 0.64F);
    // Unlike the hint setter, the volume setters leave their writes pending, so whoever changes a
    // volume has to see to a later flush.
    EXPECT_EQ(game.prefs.FlushCount(), 0);
    EXPECT_TRUE(game.prefs.HasUnflushedWrites());
}

TEST(GameData, KeyPatternsTakeTheirNumber) {
    // The whole strings are compared because a changed pattern would no longer find values saved
    // under the old key. The number's place varies: it sits in the middle of the shared key and at
    // the end of the others.
    EXPECT_EQ(PrefKeys::StageGift(300), "STAGE_GIFT_300");
    EXPECT_EQ(PrefKeys::TournamentShared(17), "tournament_17_shared");
    EXPECT_EQ(PrefKeys::Tournament2Min(17), "tournament_2min_17");
    EXPECT_EQ(PrefKeys::TournamentTip(17), "tournament_tip_17");
}

}  // namespace
