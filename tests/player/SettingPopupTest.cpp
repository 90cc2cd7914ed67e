/*
 * Drives the settings popup in a headless world and checks that slider, label, stored preference
 * and audio volume agree. A test first stores the preferences it needs, then calls Open(), then
 * moves sliders or clicks buttons and reads the outcome from game.prefs and game.audio. Volumes
 * are whole percents in the store and fractions in the audio. The fixture is built anew for each
 * test, so nothing stored carries over.
 */
#include <gtest/gtest.h>

#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Slider.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "player/SettingPopup.h"
#include "shell/PrefabPool.h"
#include "support/HeadlessWorld.h"

namespace {

class SettingPopupTest : public ::testing::Test {
protected:
    // Reuses the layer if it exists, so a test can open the popup twice. One frame runs before the
    // popup is handed back; preferences meant to show at opening must be set before this call.
    SettingPopup* Open() {
        engine::Node* layer = game.world.Find("uiPopup");
        if (layer == nullptr) layer = game.world.CreateNode("uiPopup");
        SettingPopup* popup = QePopup::Create<SettingPopup>(PrefabPool::Instance()->POPUP_SETTING, layer);
        game.world.RunFrames(1);
        return popup;
    }

    testsupport::HeadlessWorld game;
};

TEST_F(SettingPopupTest, AFreshInstallShowsBothVolumesAtAHundredPercent) {
    SettingPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->slBGM, nullptr);
    ASSERT_NE(popup->slSFX, nullptr);
    EXPECT_EQ(popup->slBGM->value(), 100.0F);
    EXPECT_EQ(popup->slSFX->value(), 100.0F);
    EXPECT_EQ(popup->txtBGM->text, "100%");
    EXPECT_EQ(popup->txtSFX->text, "100%");
    // The sliders' fills are horizontal fills by their template.
    for (const engine::Slider* slider : {popup->slBGM, popup->slSFX}) {
        ASSERT_NE(slider->fill, nullptr);
        EXPECT_EQ(slider->fill->type, engine::Image::Type::Filled);
        EXPECT_EQ(slider->fill->fillMethod, engine::Image::FillMethod::Horizontal);
        EXPECT_FLOAT_EQ(slider->fill->fillAmount, 1.0F);
    }
}

TEST_F(SettingPopupTest, TheOpenPopupShowsAndAppliesTheStoredVolumes) {
    game.prefs.SetInt(PrefKeys::BgmVolumn, 30);
    game.prefs.SetInt(PrefKeys::SoundFxVolumn, 0);
    SettingPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->txtBGM->text, "30%");
    EXPECT_EQ(popup->txtSFX->text, "0%");
    // No slider was touched, so opening alone must have applied the stored 30.
    EXPECT_FLOAT_EQ(game.audio.MusicVolume(), 0.30F);
}

TEST_F(SettingPopupTest, AMusicDragStoresAndAppliesTheTruncatedPercent) {
    SettingPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    // Label, store and audio must all use the truncated 42; none may keep the .7.
    popup->slBGM->SetValue(42.7F);
    EXPECT_EQ(popup->txtBGM->text, "42%");
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::BgmVolumn, 100), 42);
    EXPECT_FLOAT_EQ(game.audio.MusicVolume(), 0.42F);
}

TEST_F(SettingPopupTest, MuteGoesToZeroAndBackToAHundredNotToTheOldLevel) {
    SettingPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    popup->slSFX->SetValue(35.0F);
    // The level goes from 35 to 0 and then to 100, as the 35 is not remembered.
    popup->btnSfxMute->Click();
    EXPECT_EQ(popup->slSFX->value(), 0.0F);
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::SoundFxVolumn, 100), 0);
    EXPECT_FLOAT_EQ(game.audio.EffectsVolume(), 0.0F);
    EXPECT_EQ(popup->txtSFX->text, "0%");
    popup->btnSfxMute->Click();
    EXPECT_EQ(popup->slSFX->value(), 100.0F);
    // The fallback is now 0, so a missing key cannot pass for the expected 100.
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::SoundFxVolumn, 0), 100);
    popup->btnBgmMute->Click();
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::BgmVolumn, 100), 0);
}

TEST_F(SettingPopupTest, TheAvatarIsDrawnOnceAndKept) {
    SettingPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    const int avatar = game.prefs.GetInt(PrefKeys::Avatar, 0);
    EXPECT_GE(avatar, 1);
    EXPECT_LE(avatar, 30);
    EXPECT_EQ(popup->imgAvatar->sprite, "Avatar/" + std::to_string(avatar));
    popup->Close();
    game.world.RunFrames(1);
    SettingPopup* again = Open();
    ASSERT_NE(again, nullptr);
    // The second opening must find the stored number and keep it rather than draw again.
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::Avatar, 0), avatar);
    EXPECT_EQ(again->imgAvatar->sprite, "Avatar/" + std::to_string(avatar));
}

TEST_F(SettingPopupTest, AStoredAvatarOutsideTheRangeIsReplaced) {
    // 99 lies above the last picture, 30, so opening must store a valid number in its place.
    game.prefs.SetInt(PrefKeys::Avatar, 99);
    SettingPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    const int avatar = game.prefs.GetInt(PrefKeys::Avatar, 0);
    EXPECT_GE(avatar, 1);
    EXPECT_LE(avatar, 30);
}

TEST_F(SettingPopupTest, LeavingThePopupMakesTheVolumesDurable) {
    SettingPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    popup->slBGM->SetValue(12.0F);
    // Moving the slider only leaves a pending write; the commit checked below comes with leaving
    // the popup.
    EXPECT_TRUE(game.prefs.HasUnflushedWrites());
    QePopup::BackButtonPressed();
    game.world.RunFor(0.5);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
    EXPECT_EQ(game.prefs.CommittedCopy().GetInt(PrefKeys::BgmVolumn, 100), 12);
}

}  // namespace
