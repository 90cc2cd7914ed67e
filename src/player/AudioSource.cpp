/*
 * Passes a node's playback and volume requests to the platform audio, which is fetched from the
 * world on every call and may be absent, making the call do nothing. Awake and SetVolume both end
 * in ApplyVolume.
 */
#include "player/AudioSource.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Audio.h"

void AudioSource::Awake() { ApplyVolume(); }

void AudioSource::Play() {
    if (platform::Audio* audio = world().audio; audio != nullptr && !clip.empty()) {
        audio->PlayMusic(clip);
    }
}

void AudioSource::Pause() {
    if (platform::Audio* audio = world().audio) {
        audio->PauseMusic();
    }
}

void AudioSource::UnPause() {
    if (platform::Audio* audio = world().audio) {
        audio->ResumeMusic();
    }
}

void AudioSource::PlayOneShot(std::string_view clipName) {
    if (platform::Audio* audio = world().audio) {
        audio->PlayEffect(clipName);
    }
}

void AudioSource::SetVolume(float value) {
    // Stored before it is applied, because ApplyVolume reads the field; without platform audio the
    // value is still kept.
    volume = value;
    ApplyVolume();
}

void AudioSource::ApplyVolume() {
    platform::Audio* audio = world().audio;
    if (audio == nullptr) {
        return;
    }
    // The flag picks which platform volume changes; the other one is left alone.
    if (music) {
        audio->SetMusicVolume(volume);
    } else {
        audio->SetEffectsVolume(volume);
    }
}

void AudioSource::Apply(AudioSource& source, const engine::PropertyReader& reader) {
    reader.Get("clip", source.clip);
    reader.Get("music", source.music);
    reader.Get("loop", source.loop);
    reader.Get("volume", source.volume);
}
