#include "player/GameData.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "platform/PreferenceStore.h"
#include "player/MusicManager.h"
#include "player/PrefKeys.h"
#include "player/SFXManager.h"

namespace {

// Float to integer percent, truncating toward zero as every conversion in the game does.
// Values no int32 can hold (and NaN) are pinned first so the conversion is defined.
std::int32_t TruncatePercent(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr float kLow = -2147483648.0F;
    constexpr float kHigh = 2147483520.0F;  // the largest float below 2^31
    return static_cast<std::int32_t>(std::clamp(value, kLow, kHigh));
}

}  // namespace

std::int32_t GameData::ReadInt(std::string_view key, std::int32_t fallback) const {
    const platform::PreferenceStore* prefs = world().prefs;
    if (prefs == nullptr) {
        engine::LogWarning("GameData: no preference store; \"{}\" reads its default", key);
        return fallback;
    }
    return prefs->GetInt(key, fallback);
}

void GameData::WriteInt(std::string_view key, std::int32_t value) const {
    platform::PreferenceStore* prefs = world().prefs;
    if (prefs == nullptr) {
        engine::LogWarning("GameData: no preference store; \"{}\" = {} is lost", key, value);
        return;
    }
    prefs->SetInt(key, value);
}

std::int32_t GameData::HintCount() const { return ReadInt(PrefKeys::Hint, PrefKeys::HintDefault); }

void GameData::SetHintCount(std::int32_t value) {
    WriteInt(PrefKeys::Hint, value);
    // Hints are bought and earned; each change is made durable at once.
    if (platform::PreferenceStore* prefs = world().prefs) {
        prefs->Flush();
    }
}

float GameData::BgmVolumn() const {
    return static_cast<float>(ReadInt(PrefKeys::BgmVolumn, PrefKeys::VolumnDefault));
}

void GameData::SetBgmVolumn(float value) {
    const std::int32_t percent = TruncatePercent(value);
    WriteInt(PrefKeys::BgmVolumn, percent);
    MusicManager::Instance()->SetVolumn(percent);
}

float GameData::SoundFxVolumn() const {
    return static_cast<float>(ReadInt(PrefKeys::SoundFxVolumn, PrefKeys::VolumnDefault));
}

void GameData::SetSoundFxVolumn(float value) {
    const std::int32_t percent = TruncatePercent(value);
    WriteInt(PrefKeys::SoundFxVolumn, percent);
    SFXManager::Instance()->SetVolumn(percent);
}
