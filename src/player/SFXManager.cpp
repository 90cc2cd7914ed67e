/*
 * Builds clip names under one prefix and plays them as one-shots through a single audio source.
 * Immediate, delayed, button and link effects all end in PlayClip, which logs and plays nothing
 * when the source is missing.
 */
#include "player/SFXManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/World.h"
#include "player/Define.h"
#include "player/GameData.h"

namespace {
constexpr std::string_view kPrefix = "Sounds/SFX/";
}  // namespace

std::string SFXManager::LinkClip(std::int32_t index) {
    // Index -3 gives "Sounds/SFX/Link/Link_0" and 30 gives "Sounds/SFX/Link/Link_21".
    const std::int32_t capped = std::clamp(index, 0, Define::LINK_SOUND_MAX);
    return std::string(kPrefix) + "Link/Link_" + std::to_string(capped);
}

void SFXManager::Awake() {
    QeSingleton<SFXManager>::Awake();
    // As for the music: the stored effects volume holds from the first effect on.
    if (!IsTheInstance() || audioSource == nullptr || world().prefs == nullptr) return;
    SetVolumn(static_cast<std::int32_t>(GameData::Instance()->SoundFxVolumn()));
}

void SFXManager::PlayEffect(std::string_view name, float delay) {
    std::string clip = std::string(kPrefix) + std::string(name);
    if (delay <= 0.0F) {
        PlayClip(clip);
        return;
    }
    StartRoutine("_PlayEffect", PlayLater(std::move(clip), delay));
}

// The clip is taken by value so the coroutine frame owns its text during the wait; a view could
// outlive the caller's string.
engine::Routine SFXManager::PlayLater(std::string clip, float delay) {
    co_await engine::WaitSeconds{delay};
    // The source is checked here, after the wait, not when the effect was requested.
    PlayClip(clip);
}

void SFXManager::PlayButtonEffect() { PlayClip(std::string(kPrefix) + "Button"); }

void SFXManager::PlayLinkEffect(std::int32_t index) { PlayClip(LinkClip(index)); }

void SFXManager::SetVolumn(std::int32_t value) {
    if (audioSource == nullptr) {
        engine::LogWarning("SFXManager: no audio source; the template QeSingleton/SFXManager must give one");
        return;
    }
    // Turns percent into a factor: 80 becomes about 0.8.
    audioSource->SetVolume(static_cast<float>(value) * 0.01F);
}

void SFXManager::PlayClip(std::string_view clip) {
    if (audioSource == nullptr) {
        engine::LogWarning(
            "SFXManager: no audio source for {}; the template QeSingleton/SFXManager must give one", clip);
        return;
    }
    audioSource->PlayOneShot(clip);
}

void SFXManager::Apply(SFXManager& manager, const engine::PropertyReader& reader) {
    reader.Get("audioSource", manager.audioSource);
}
