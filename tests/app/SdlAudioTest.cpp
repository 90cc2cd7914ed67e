/*
 * Runs the real mixer wrapper against a store holding two shipped clips, one file that is not
 * audio, and no entry at all for two of the names played. Good clips are played past the channel
 * limit and bad ones repeatedly, then the decode count and captured log show what was done once.
 * The inner block destroys the audio object before SDL_Quit shuts SDL down.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "OffscreenCanvas.h"
#include "engine/Log.h"
#include "platform/headless/MemoryResourceStore.h"
#include "platform/sdl/SdlAudio.h"

// SDL's dummy audio driver mixes into nothing, so the real mixer runs without a device.
TEST(SdlAudio, PlaysShippedClipsAndLogsEachBadClipOnce) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto dir = std::filesystem::temp_directory_path() / ("qm-audio-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // mixer opens it.
    std::ofstream(dir / "broken.wav") << "not a sound";
    platform::MemoryResourceStore resources;
    resources.PutPath("Sounds/SFX/Linked", AssetsDir() + "/Sounds/SFX/Linked.wav");
    resources.PutPath("Sounds/Music/bgm", AssetsDir() + "/Sounds/Music/bgm.ogg");
    resources.PutPath("Sounds/SFX/Broken", (dir / "broken.wav").string());
    {
        platform::sdl::SdlAudio audio(resources);
        if (!audio.available()) GTEST_SKIP() << "no dummy audio driver";
        engine::LogCapture log;
        audio.SetEffectsVolume(0.5F);
        audio.SetMusicVolume(2.0F);  // clamped
        audio.PlayMusic("Sounds/Music/bgm");
        audio.PauseMusic();
        audio.ResumeMusic();
        for (int i = 0; i < 30; ++i)
            audio.PlayEffect("Sounds/SFX/Linked");  // more than the channels: still fine
        EXPECT_EQ(audio.decodedEffects(), 1U);
        for (int i = 0; i < 3; ++i) {
            audio.PlayEffect("Sounds/SFX/Missing");
            audio.PlayEffect("Sounds/SFX/Broken");
            audio.PlayMusic("Sounds/Music/none");
        }
        // Nine failing calls on three names give three lines: each name is reported once, for
        // effects and music alike.
        EXPECT_EQ(log.lines().size(), 3U);
        EXPECT_TRUE(log.Contains("Sounds/SFX/Missing"));
        EXPECT_TRUE(log.Contains("Sounds/SFX/Broken"));
        EXPECT_TRUE(log.Contains("Sounds/Music/none"));
    }
    SDL_Quit();  // frees what SDL keeps for the process
    std::filesystem::remove_all(dir);
}
