#pragma once

#include <cstdint>
#include <string_view>

#include "player/AudioSource.h"
#include "shell/QeSingleton.h"

// Owns the music player. Its template "QeSingleton/MusicManager" carries the looping
// music source with its clip; the volume is the stored "BgmVolumn" from creation on.
class MusicManager : public QeSingleton<MusicManager> {
public:
    static constexpr std::string_view kClassName = "MusicManager";

    AudioSource* audioSource = nullptr;

    // Starts the music from the beginning.
    void Play();
    // Pauses and continues from the same point (around full-screen ads).
    void Pause();
    void Resume();
    // Volume = value * 0.01.
    void SetVolumn(std::int32_t value);

    static void Apply(MusicManager& manager, const engine::PropertyReader& reader);

protected:
    // Applies the player's stored volume (0 is muted) before anything plays, so a restart
    // keeps what the settings popup set last time.
    void Awake() override;

private:
    [[nodiscard]] AudioSource* Source();
};
