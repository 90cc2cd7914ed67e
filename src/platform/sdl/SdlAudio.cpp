/*
 * Resolves clip names to files, loads them through SDL_mixer and plays them as one replaceable
 * music track or as effects. The constructor's success sets open_, which gates the playback calls
 * and the cleanup, while volumes are remembered either way. Music and effects share one set of
 * failed names, so a name that failed for either is not loaded again. Loaded effects stay in
 * memory until destruction.
 */
#include "platform/sdl/SdlAudio.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "platform/ResourceStore.h"

namespace platform::sdl {
namespace {

// Maps 0 to 1 onto SDL_mixer's integer range, whose maximum is 128: 0.5 gives 64, and values
// outside the range are clamped.
int MixVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0F, 1.0F) * MIX_MAX_VOLUME));
}

}  // namespace

SdlAudio::SdlAudio(ResourceStore& resources) : resources_(resources) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::LogWarning("Audio off: no audio device ({})", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        engine::LogWarning("Audio off: no audio device ({})", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    // Set last, so after a failed start the destructor has nothing to undo.
    open_ = true;
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    // Playback stops before music and chunks are freed, and they are freed before the device
    // closes, since the mixer reads from them while playing.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_ != nullptr) Mix_FreeMusic(music_);
    for (auto& [name, chunk] : chunks_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The insert succeeds only the first time a name is seen, which limits the log to one line and
// also marks the name for the callers' failed_ checks.
void SdlAudio::LogOnce(const std::string& clip, std::string_view why) {
    if (failed_.insert(clip).second) engine::LogError("Sound \"{}\" not played: {}", clip, why);
}

void SdlAudio::PlayMusic(std::string_view clip) {
    if (!open_) return;
    const std::string name(clip);
    if (music_ == nullptr || musicClip_ != name) {
        if (failed_.contains(name)) return;
        const auto path = resources_.ResolvePath(clip);
        if (!path) {
            LogOnce(name, "no such clip in the resources");
            return;
        }
        // Loaded before the current track is stopped, so a missing or broken clip leaves the old
        // music playing.
        Mix_Music* loaded = Mix_LoadMUS(path->c_str());
        if (loaded == nullptr) {
            LogOnce(name, std::string("broken clip ") + *path + ": " + Mix_GetError());
            return;
        }
        Mix_HaltMusic();
        if (music_ != nullptr) Mix_FreeMusic(music_);
        music_ = loaded;
        musicClip_ = name;
    }
    Mix_VolumeMusic(MixVolume(musicVolume_));
    // The -1 loops without end. Asking for the clip already loaded skips the loading and starts it
    // again from the beginning.
    if (Mix_PlayMusic(music_, -1) != 0)
        engine::LogWarning("Music \"{}\" not started: {}", name, Mix_GetError());
}

void SdlAudio::PauseMusic() {
    if (open_) Mix_PauseMusic();
}

void SdlAudio::ResumeMusic() {
    if (open_) Mix_ResumeMusic();
}

void SdlAudio::SetMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0F, 1.0F);
    if (open_) Mix_VolumeMusic(MixVolume(musicVolume_));
}

void SdlAudio::SetEffectsVolume(float volume) {
    effectsVolume_ = std::clamp(volume, 0.0F, 1.0F);
    // Channel -1 means all channels, so effects already sounding change too.
    if (open_) Mix_Volume(-1, MixVolume(effectsVolume_));
}

// Returns the cached chunk or loads it on first use; null means the clip cannot be played. The
// chunk belongs to chunks_, so callers must not free it.
Mix_Chunk* SdlAudio::Effect(std::string_view clip) {
    const std::string name(clip);
    if (auto it = chunks_.find(name); it != chunks_.end()) return it->second;
    if (failed_.contains(name)) return nullptr;
    const auto path = resources_.ResolvePath(clip);
    if (!path) {
        LogOnce(name, "no such clip in the resources");
        return nullptr;
    }
    // The file is closed here: SDL_mixer leaks its stream on some broken files otherwise.
    SDL_RWops* rw = SDL_RWFromFile(path->c_str(), "rb");
    Mix_Chunk* chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 0) : nullptr;
    if (rw != nullptr) SDL_RWclose(rw);
    if (chunk == nullptr) {
        LogOnce(name, std::string("broken clip ") + *path + ": " + Mix_GetError());
        return nullptr;
    }
    chunks_.emplace(name, chunk);
    return chunk;
}

void SdlAudio::PlayEffect(std::string_view clip) {
    if (!open_) return;
    Mix_Chunk* chunk = Effect(clip);
    if (chunk == nullptr) return;
    // Every effect overlaps: take a free channel, or the oldest one when all are busy.
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        Mix_HaltChannel(0);
        channel = Mix_PlayChannel(0, chunk, 0);
    }
    // The volume belongs to the channel, whose number is known only once the effect has started.
    if (channel >= 0) Mix_Volume(channel, MixVolume(effectsVolume_));
}

}  // namespace platform::sdl
