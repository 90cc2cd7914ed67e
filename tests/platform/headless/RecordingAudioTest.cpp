/*
 * Drives a RecordingAudio through one sequence of music, effect and volume calls and checks what
 * it remembers. The calls change a small music state (stopped, playing, paused) and also go into a
 * list in order. The test looks at the state between the calls, then at the whole list and at the
 * text form of two entries.
 */
#include <gtest/gtest.h>

#include "platform/headless/RecordingAudio.h"

namespace platform {
namespace {

using Call = RecordingAudio::Call;

TEST(RecordingAudio, RecordsEveryCallInOrderAndTracksTheMusicState) {
    RecordingAudio audio;
    audio.PauseMusic();  // nothing playing yet: stays stopped
    EXPECT_EQ(audio.Music(), RecordingAudio::MusicState::Stopped);
    audio.PlayMusic("Sounds/Music/bgm");
    audio.SetEffectsVolume(0.37F);
    audio.PlayEffect("Sounds/SFX/Link/Link_0");
    audio.PauseMusic();
    EXPECT_EQ(audio.Music(), RecordingAudio::MusicState::Paused);
    audio.PlayEffect("Sounds/SFX/Linked");
    audio.ResumeMusic();
    audio.SetMusicVolume(0.5F);

    EXPECT_EQ(audio.Music(), RecordingAudio::MusicState::Playing);
    EXPECT_EQ(audio.MusicClip(), "Sounds/Music/bgm");
    EXPECT_FLOAT_EQ(audio.MusicVolume(), 0.5F);
    // Effects do not depend on the music state: the second one was played while the music was
    // paused and is listed all the same.
    EXPECT_EQ(audio.Effects(), (std::vector<std::string>{"Sounds/SFX/Link/Link_0", "Sounds/SFX/Linked"}));
    const auto& calls = audio.Calls();
    // Stops the test here on a wrong count, since the checks below index into the list. The first
    // PauseMusic is among the eight although it changed no state.
    ASSERT_EQ(calls.size(), 8U);
    std::vector<Call> kinds;
    for (const auto& entry : calls) {
        kinds.push_back(entry.call);
    }
    EXPECT_EQ(kinds, (std::vector<Call>{Call::PauseMusic, Call::PlayMusic, Call::SetEffectsVolume,
                                        Call::PlayEffect, Call::PauseMusic, Call::PlayEffect,
                                        Call::ResumeMusic, Call::SetMusicVolume}));
    // An effect entry carries the effects volume in force when it was played: 0.37, set by the
    // call just before it. The later music volume of 0.5 does not touch it.
    EXPECT_FLOAT_EQ(calls[3].volume, 0.37F);
    EXPECT_EQ(RecordingAudio::Describe(calls[3]), "effect Sounds/SFX/Link/Link_0");
    EXPECT_EQ(RecordingAudio::Describe(calls[2]), "effects volume 0.37");
}

}  // namespace
}  // namespace platform
