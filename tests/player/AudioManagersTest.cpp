// MusicManager, SFXManager and the two view helpers, on recording audio.
#include <gtest/gtest.h>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PointerEvents.h"
#include "player/ButtonClickSound.h"
#include "player/MusicManager.h"
#include "player/SFXAnimatorPlayer.h"
#include "player/SFXManager.h"
#include "support/HeadlessWorld.h"

namespace {

using testsupport::HeadlessWorld;

TEST(SFXManager, LinkSoundsAreCappedAtTheLastClip) {
    HeadlessWorld game;
    SFXManager* sfx = SFXManager::Instance();
    sfx->PlayLinkEffect(30);
    sfx->PlayLinkEffect(0);
    sfx->PlayLinkEffect(21);
    sfx->PlayLinkEffect(20);
    EXPECT_EQ(game.Effects(),
              (std::vector<std::string>{"Link/Link_21", "Link/Link_0", "Link/Link_21", "Link/Link_20"}));
}

TEST(SFXManager, DelayedEffectsWaitOnTheGameClock) {
    HeadlessWorld game;
    SFXManager* sfx = SFXManager::Instance();
    sfx->PlayEffect("Star", 1.4F);
    sfx->PlayEffect("Start", 0.0F);
    sfx->PlayButtonEffect();
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Start", "Button"}));
    game.world.RunFor(1.3);
    EXPECT_EQ(game.Effects().size(), 2U);
    game.world.RunFor(0.2);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Start", "Button", "Star"}));
}

TEST(SFXManager, TheVolumeIsAPercentage) {
    HeadlessWorld game;
    SFXManager::Instance()->SetVolumn(37);
    EXPECT_FLOAT_EQ(game.audio.EffectsVolume(), 0.37F);
    MusicManager::Instance()->SetVolumn(5);
    EXPECT_FLOAT_EQ(game.audio.MusicVolume(), 0.05F);
}

TEST(MusicManager, PlaysPausesAndResumesTheMusicFromItsTemplate) {
    HeadlessWorld game;
    MusicManager* music = MusicManager::Instance();
    ASSERT_NE(music->audioSource, nullptr);
    music->Play();
    EXPECT_EQ(game.audio.Music(), platform::RecordingAudio::MusicState::Playing);
    EXPECT_EQ(game.audio.MusicClip(), "Sounds/Music/bgm");
    music->Pause();
    EXPECT_EQ(game.audio.Music(), platform::RecordingAudio::MusicState::Paused);
    music->Resume();
    EXPECT_EQ(game.audio.Music(), platform::RecordingAudio::MusicState::Playing);
}

TEST(ButtonClickSound, ClicksUnlessTheButtonComponentIsDisabled) {
    HeadlessWorld game;
    engine::PointerEventData e;
    engine::Node* bare = game.world.CreateNode("Label");
    bare->AddComponent<ButtonClickSound>()->OnPointerClick(e);

    engine::Node* locked = game.world.CreateNode("Locked");
    locked->AddComponent<engine::Button>()->interactable = false;
    locked->AddComponent<ButtonClickSound>()->OnPointerClick(e);

    engine::Node* off = game.world.CreateNode("Off");
    off->AddComponent<engine::Button>()->SetEnabled(false);
    off->AddComponent<ButtonClickSound>()->OnPointerClick(e);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Button", "Button"}));
}

TEST(SFXAnimatorPlayer, PlaysTheNamedEffectAtOnce) {
    HeadlessWorld game;
    engine::Node* node = game.world.CreateNode("Anim");
    node->AddComponent<SFXAnimatorPlayer>()->PlaySound("Door");
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Door"}));
}

TEST(SFXAnimatorPlayer, AnimationEventsPlaySoundsWhenTheyAreReached) {
    HeadlessWorld game;
    engine::Node* node = game.world.CreateNode("Popup");
    auto* animator = node->AddComponent<engine::Animator>();
    node->AddComponent<SFXAnimatorPlayer>();
    ASSERT_TRUE(animator->AddClips(nlohmann::json::parse(R"([{"name": "Open", "duration": 1.0, "events": [
        {"time": 0.0, "function": "PlaySound", "param": "Popup"},
        {"time": 0.5, "function": "PlaySound", "param": ""},
        {"time": 0.9, "function": "PlaySound", "param": "Door"}]}])"),
                                   "test"));
    engine::LogCapture log;
    animator->Play("Open");
    game.world.RunFor(0.3);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Popup"}));
    game.world.RunFor(1.0);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Popup", "Door"}));
    EXPECT_TRUE(log.Contains("PlaySound without a sound name"));
    EXPECT_FALSE(log.Contains("no receiver"));
}

}  // namespace
