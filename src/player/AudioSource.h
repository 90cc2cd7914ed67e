#pragma once

#include <string>
#include <string_view>

#include "engine/ComponentRegistry.h"

// An audio player on a node, driving the platform audio (world.audio). A music source
// (`music` true) drives the one looping music player; an effects source plays
// overlapping one-shots and sets the effects volume. Its clip, loop flag and start volume
// come from its template; the start volume is applied when the component awakes.
class AudioSource : public engine::Component {
public:
    std::string clip;    // resource entry of the music clip ("Sounds/Music/bgm")
    bool music = false;  // music player (true) or effects player
    bool loop = false;
    float volume = 1.0F;  // 0 to 1

    // Starts `clip` from the beginning (music sources).
    void Play();
    void Pause();
    void UnPause();
    // Plays `clipName` once on the effects player.
    void PlayOneShot(std::string_view clipName);
    // Sets and applies the volume (0 to 1).
    void SetVolume(float value);

    static void Apply(AudioSource& source, const engine::PropertyReader& reader);

protected:
    void Awake() override;

private:
    void ApplyVolume();
};
