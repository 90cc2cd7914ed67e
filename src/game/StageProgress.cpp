/*
 * Keeps classic progress in the preference store, with LastStage as the shared reading path:
 * RecordClear and NextLevel both go through it, so they compare against a clamped value. Without a
 * store, reads give defaults and a clear is not recorded.
 */
#include "game/StageProgress.h"


#include <algorithm>

#include "engine/Log.h"
#include "platform/PreferenceStore.h"
#include "player/Define.h"
#include "player/PrefKeys.h"

std::int32_t StageProgress::LastStage(platform::PreferenceStore* prefs) {
    if (prefs == nullptr) return PrefKeys::LastStageDefault;
    const std::int32_t stored = prefs->GetInt(PrefKeys::LastStage, PrefKeys::LastStageDefault);
    const std::int32_t clamped = std::clamp<std::int32_t>(stored, 0, Define::STAGE_MAX);
    if (clamped != stored) {
        engine::LogWarning("stored \"last_stage\" {} is outside 0..{}: using {}", stored, Define::STAGE_MAX, clamped);
        prefs->SetInt(PrefKeys::LastStage, clamped);
        prefs->Flush();
    }
    return clamped;
}

bool StageProgress::RecordClear(platform::PreferenceStore* prefs, std::int32_t stage) {
    // Replaying an older level never lowers progress: with 20 stored, clearing 15 returns false.
    if (prefs == nullptr || LastStage(prefs) >= stage) return false;
    prefs->SetInt(PrefKeys::LastStage, std::clamp<std::int32_t>(stage, 0, Define::STAGE_MAX));
    prefs->Flush();
    return true;
}

std::int32_t StageProgress::NextLevel(platform::PreferenceStore* prefs) {
    // Once the last level is cleared, the result stays at that level.
    return std::min<std::int32_t>(LastStage(prefs) + 1, Define::STAGE_MAX);
}

bool StageProgress::GiftTaken(platform::PreferenceStore* prefs, std::int32_t level) {
    return prefs != nullptr && prefs->GetInt(PrefKeys::StageGift(level), 0) != 0;
}
