// MusicManager, SFXManager and the two view helpers, on recording audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PointerEvents.h"
#include "platform/TempDir.h"
#include "platform/sqlite/SqlitePreferenceStore.h"
#include "player/ButtonClickSound.h"
#include "player/MusicManager.h"
#include "player/PrefKeys.h"
#include "player/SFXAnimatorPlayer.h"
#include "player/SFXManager.h"
#include "support/HeadlessWorld.h"

namespace {

using testsupport::HeadlessWorld;

// The cap is inclusive: 30 and 21 both give Link_21, while 20 and 0 pass through unchanged.
// Numbering starts at 0, so 0 is a real clip and does not mean "no sound".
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
    // "Star" is asked for first but recorded last, because its 1.4 s delay runs on the world's
    // clock. The zero delay of "Start" must play inside the call, since no time has run when the
    // list is first checked.
    sfx->PlayEffect("Star", 1.4F);
    sfx->PlayEffect("Start", 0.0F);
    sfx->PlayButtonEffect();
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Start", "Button"}));
    // The two runs straddle the delay: at 1.3 s nothing new may have played, and at 1.5 s the 1.4
    // s mark has passed.
    game.world.RunFor(1.3);
    EXPECT_EQ(game.Effects().size(), 2U);
    game.world.RunFor(0.2);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Start", "Button", "Star"}));
}

TEST(SFXManager, TheVolumeIsAPercentage) {
    HeadlessWorld game;
    // The managers take whole percents and the backend takes fractions, so 37 becomes 0.37 and 5
    // becomes 0.05.
    SFXManager::Instance()->SetVolumn(37);
    EXPECT_FLOAT_EQ(game.audio.EffectsVolume(), 0.37F);
    MusicManager::Instance()->SetVolumn(5);
    EXPECT_FLOAT_EQ(game.audio.MusicVolume(), 0.05F);
}

// The music volume set last before the music first started (the backend starts at 1).
float MusicVolumeAtFirstPlay(const platform::RecordingAudio& audio) {
    // Walks the recorded calls in order and keeps the latest volume until the first PlayMusic, so
    // a volume applied too late does not count. The -1 returned when no music started matches no
    // expected volume.
    float volume = 1.0F;
    for (const auto& call : audio.Calls()) {
        if (call.call == platform::RecordingAudio::Call::PlayMusic) return volume;
        if (call.call == platform::RecordingAudio::Call::SetMusicVolume) volume = call.volume;
    }
    ADD_FAILURE() << "the music never started";
    return -1.0F;
}

// A restart: the volumes chosen last time are in the real preference file, and a fresh
// world on it plays its first music and first effect at them, before any settings popup.
TEST(StoredVolumes, HoldFromTheFirstSoundAfterARestart) {
    // An empty optional means the key was never written and expects full volume. That differs from
    // a stored 0, which must stay silent.
    struct Case {
        std::optional<int> music;
        std::optional<int> effects;
        float musicVolume;
        float effectsVolume;
    };
    for (const Case& c : {Case{30, 0, 0.30F, 0.0F}, Case{0, 55, 0.0F, 0.55F}, Case{{}, {}, 1.0F, 1.0F}}) {
        // Unset is shown as -1 because 0 is a valid stored volume.
        SCOPED_TRACE(testing::Message() << "music " << c.music.value_or(-1) << ", effects " << c.effects.value_or(-1));
        // A new folder for each case keeps one case's stored volumes out of the next.
        platform::testing::TempDir dir;
        const auto path = dir / "prefs.db";
        {
            // The inner scope ends the first store before a second one opens the same file, so the
            // values read later must have come through the file.
            platform::SqlitePreferenceStore lastRun(path);
            ASSERT_TRUE(lastRun.IsPersistent());
            if (c.music) lastRun.SetInt(PrefKeys::BgmVolumn, *c.music);
            if (c.effects) lastRun.SetInt(PrefKeys::SoundFxVolumn, *c.effects);
            lastRun.Flush();
        }
        platform::SqlitePreferenceStore store(path);
        HeadlessWorld game;
        // The store is put in place before either manager is used in this world. It is declared
        // before the world, so it is destroyed after it and the pointer stays valid throughout.
        game.world.prefs = &store;
        MusicManager::Instance()->Play();
        SFXManager::Instance()->PlayButtonEffect();
        EXPECT_FLOAT_EQ(MusicVolumeAtFirstPlay(game.audio), c.musicVolume);
        const auto& calls = game.audio.Calls();
        const auto effect = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
            return call.call == platform::RecordingAudio::Call::PlayEffect;
        });
        // Must stop the test here, as the next lines dereference the iterator.
        ASSERT_NE(effect, calls.end());
        EXPECT_EQ(effect->clip, "Sounds/SFX/Button");
        EXPECT_FLOAT_EQ(effect->volume, c.effectsVolume);
        EXPECT_FALSE(store.HasUnflushedWrites());  // reading the volumes writes nothing
    }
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
    // A node with no Button component at all still clicks.
    bare->AddComponent<ButtonClickSound>()->OnPointerClick(e);

    engine::Node* locked = game.world.CreateNode("Locked");
    // Turning off interactable does not silence the click; only disabling the component does.
    // Three clicks therefore leave two sounds: from the bare node and the locked one.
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
    // No game time runs before the check, so the sound has to be played within this call.
    node->AddComponent<SFXAnimatorPlayer>()->PlaySound("Door");
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Door"}));
}

TEST(SFXAnimatorPlayer, AnimationEventsPlaySoundsWhenTheyAreReached) {
    HeadlessWorld game;
    engine::Node* node = game.world.CreateNode("Popup");
    auto* animator = node->AddComponent<engine::Animator>();
    node->AddComponent<SFXAnimatorPlayer>();
    // The middle event has an empty param on purpose: it must log a message and play nothing,
    // without stopping the event at 0.9.
    ASSERT_TRUE(animator->AddClips(nlohmann::json::parse(R"([{"name": "Open", "duration": 1.0, "events": [
        {"time": 0.0, "function": "PlaySound", "param": "Popup"},
        {"time": 0.5, "function": "PlaySound", "param": ""},
        {"time": 0.9, "function": "PlaySound", "param": "Door"}]}])"),
                                   "test"));
    engine::LogCapture log;
    animator->Play("Open");
    // At 0.3 s only the event at 0.0 has been reached. The next run ends at 1.3 s, past the events
    // at 0.5 and 0.9 and the clip's end at 1.0.
    game.world.RunFor(0.3);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Popup"}));
    game.world.RunFor(1.0);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Popup", "Door"}));
    EXPECT_TRUE(log.Contains("PlaySound without a sound name"));
    // The missing message shows that the events found the SFXAnimatorPlayer on the animator's own
    // node.
    EXPECT_FALSE(log.Contains("no receiver"));
}

}  // namespace
