#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Routine.h"
#include "player/AudioSource.h"
#include "shell/QeSingleton.h"

// Plays every sound effect as a one-shot on its single effects source, so effects
// overlap and all follow its volume (the stored "SoundFxVolumn" from creation on).
// Clips are "Sounds/SFX/" + name.
class SFXManager : public QeSingleton<SFXManager> {
public:
    static constexpr std::string_view kClassName = "SFXManager";

    AudioSource* audioSource = nullptr;

    // Plays "Sounds/SFX/<name>" once, `delay` seconds of game time from now (at once
    // when delay <= 0). Delayed effects are not cancelled.
    void PlayEffect(std::string_view name, float delay);
    // Plays "Sounds/SFX/Button" once, at once.
    void PlayButtonEffect();
    // Plays "Sounds/SFX/Link/Link_{0}" once with {0} = index capped to 0..LINK_SOUND_MAX.
    void PlayLinkEffect(std::int32_t index);
    // Volume = value * 0.01.
    void SetVolumn(std::int32_t value);

    // The clip entry of a link sound index, after capping.
    [[nodiscard]] static std::string LinkClip(std::int32_t index);

    static void Apply(SFXManager& manager, const engine::PropertyReader& reader);

protected:
    // Applies the player's stored volume (0 is muted) before anything plays, so a restart
    // keeps what the settings popup set last time.
    void Awake() override;

private:
    engine::Routine PlayLater(std::string clip, float delay);
    void PlayClip(std::string_view clip);
};
