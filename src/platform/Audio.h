#pragma once

#include <string_view>

namespace platform {

// Audio playback: one looping music player and overlapping one-shot effects. Clips are
// named by resource entry ("Sounds/SFX/Link/Link_3"). A clip that cannot be found or
// decoded is logged once and skipped. Main thread only.
class Audio {
public:
    virtual ~Audio() = default;

    // Starts `clip` from the beginning, looping.
    virtual void PlayMusic(std::string_view clip) = 0;
    virtual void PauseMusic() = 0;
    virtual void ResumeMusic() = 0;
    // Volumes are 0 to 1.
    virtual void SetMusicVolume(float volume) = 0;
    // Plays `clip` once; effects overlap freely.
    virtual void PlayEffect(std::string_view clip) = 0;
    virtual void SetEffectsVolume(float volume) = 0;
};

}  // namespace platform
