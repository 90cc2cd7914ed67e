#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/Audio.h"

namespace platform {
class ResourceStore;
}

namespace platform::sdl {

// Audio through SDL_mixer: one looping music stream and overlapping one-shot effects on
// a pool of mixing channels. Clips come from the resource store by entry name and are
// decoded once. When no audio device opens (a server, a test) it stays silent and says
// so once; a missing or broken clip is logged once and skipped. Main thread only.
class SdlAudio final : public Audio {
public:
    explicit SdlAudio(ResourceStore& resources);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void PlayMusic(std::string_view clip) override;
    void PauseMusic() override;
    void ResumeMusic() override;
    void SetMusicVolume(float volume) override;
    void PlayEffect(std::string_view clip) override;
    void SetEffectsVolume(float volume) override;

    // True when an audio device is open.
    [[nodiscard]] bool available() const { return open_; }
    // Number of effect clips decoded so far.
    [[nodiscard]] std::size_t decodedEffects() const { return chunks_.size(); }

    static constexpr int kChannels = 24;

private:
    Mix_Chunk* Effect(std::string_view clip);
    void LogOnce(const std::string& clip, std::string_view why);

    ResourceStore& resources_;
    bool open_ = false;
    Mix_Music* music_ = nullptr;
    std::string musicClip_;
    float musicVolume_ = 1.0F;
    float effectsVolume_ = 1.0F;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::unordered_set<std::string> failed_;
};

}  // namespace platform::sdl
