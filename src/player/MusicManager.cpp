#include "player/MusicManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "player/GameData.h"

AudioSource* MusicManager::Source() {
    if (audioSource == nullptr) {
        engine::LogWarning(
            "MusicManager: no audio source; the template QeSingleton/MusicManager must give one");
    }
    return audioSource;
}

void MusicManager::Awake() {
    QeSingleton<MusicManager>::Awake();
    // A duplicate that is destroying itself, or a bare manager without a player, has
    // nothing to set; without a store the template's volume stays.
    if (!IsTheInstance() || audioSource == nullptr || world().prefs == nullptr) return;
    SetVolumn(static_cast<std::int32_t>(GameData::Instance()->BgmVolumn()));
}

void MusicManager::Play() {
    if (AudioSource* source = Source()) {
        source->Play();
    }
}

void MusicManager::Pause() {
    if (AudioSource* source = Source()) {
        source->Pause();
    }
}

void MusicManager::Resume() {
    if (AudioSource* source = Source()) {
        source->UnPause();
    }
}

void MusicManager::SetVolumn(std::int32_t value) {
    if (AudioSource* source = Source()) {
        source->SetVolume(static_cast<float>(value) * 0.01F);
    }
}

void MusicManager::Apply(MusicManager& manager, const engine::PropertyReader& reader) {
    reader.Get("audioSource", manager.audioSource);
}
