/*
 * Records each audio call as an entry and keeps a small model of the music state and both volumes
 * beside it. A pause or resume is recorded even when it changes nothing, so the list tells what
 * was asked and the state what came of it. Volumes are stored as given, without clamping.
 */
#include "platform/headless/RecordingAudio.h"

#include <fmt/format.h>

namespace platform {

void RecordingAudio::PlayMusic(std::string_view clip) {
    // Works from any state: a new clip replaces a paused one and plays at once.
    musicClip_ = std::string(clip);
    musicState_ = MusicState::Playing;
    calls_.push_back({Call::PlayMusic, musicClip_, musicVolume_});
}

void RecordingAudio::PauseMusic() {
    // Pausing stopped music leaves it stopped, so a later resume cannot start it.
    if (musicState_ == MusicState::Playing) {
        musicState_ = MusicState::Paused;
    }
    calls_.push_back({Call::PauseMusic, {}, musicVolume_});
}

void RecordingAudio::ResumeMusic() {
    if (musicState_ == MusicState::Paused) {
        musicState_ = MusicState::Playing;
    }
    calls_.push_back({Call::ResumeMusic, {}, musicVolume_});
}

void RecordingAudio::SetMusicVolume(float volume) {
    musicVolume_ = volume;
    calls_.push_back({Call::SetMusicVolume, {}, volume});
}

void RecordingAudio::PlayEffect(std::string_view clip) {
    calls_.push_back({Call::PlayEffect, std::string(clip), effectsVolume_});
}

void RecordingAudio::SetEffectsVolume(float volume) {
    effectsVolume_ = volume;
    calls_.push_back({Call::SetEffectsVolume, {}, volume});
}

std::vector<std::string> RecordingAudio::Effects() const {
    std::vector<std::string> clips;
    for (const Entry& entry : calls_) {
        if (entry.call == Call::PlayEffect) {
            clips.push_back(entry.clip);
        }
    }
    return clips;
}

std::string RecordingAudio::Describe(const Entry& entry) {
    switch (entry.call) {
        case Call::PlayMusic:
            return fmt::format("music play {}", entry.clip);
        case Call::PauseMusic:
            return "music pause";
        case Call::ResumeMusic:
            return "music resume";
        case Call::SetMusicVolume:
            // Rounded to two decimals: 0.366 prints as 0.37.
            return fmt::format("music volume {:.2f}", entry.volume);
        case Call::PlayEffect:
            return fmt::format("effect {}", entry.clip);
        case Call::SetEffectsVolume:
            return fmt::format("effects volume {:.2f}", entry.volume);
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return "unknown";
}

}  // namespace platform
