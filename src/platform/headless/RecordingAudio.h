#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Audio.h"

namespace platform {

// Audio that plays nothing and records every call in order, for tests and for the
// headless player's output. It also tracks the music state a real player would be in.
class RecordingAudio final : public Audio {
public:
    enum class Call { PlayMusic, PauseMusic, ResumeMusic, SetMusicVolume, PlayEffect, SetEffectsVolume };
    enum class MusicState { Stopped, Playing, Paused };

    // One recorded call: the clip for the two Play calls, the volume for the setters
    // (for PlayEffect, the effects volume in force when it played).
    struct Entry {
        Call call = Call::PlayEffect;
        std::string clip;
        float volume = 0.0F;
    };

    void PlayMusic(std::string_view clip) override;
    void PauseMusic() override;
    void ResumeMusic() override;
    void SetMusicVolume(float volume) override;
    void PlayEffect(std::string_view clip) override;
    void SetEffectsVolume(float volume) override;

    [[nodiscard]] const std::vector<Entry>& Calls() const { return calls_; }
    // The clip names of every PlayEffect call, in order.
    [[nodiscard]] std::vector<std::string> Effects() const;
    [[nodiscard]] MusicState Music() const { return musicState_; }
    // The clip last given to PlayMusic, empty before the first.
    [[nodiscard]] const std::string& MusicClip() const { return musicClip_; }
    [[nodiscard]] float MusicVolume() const { return musicVolume_; }
    [[nodiscard]] float EffectsVolume() const { return effectsVolume_; }
    // Forgets the recorded calls; the music state and volumes stay.
    void ClearCalls() { calls_.clear(); }

    // One line per call ("effect Sounds/SFX/Linked", "music volume 0.37"), for logs.
    [[nodiscard]] static std::string Describe(const Entry& entry);

private:
    std::vector<Entry> calls_;
    MusicState musicState_ = MusicState::Stopped;
    std::string musicClip_;
    float musicVolume_ = 1.0F;
    float effectsVolume_ = 1.0F;
};

}  // namespace platform
