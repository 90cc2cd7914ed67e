#pragma once

#include <cstdint>

namespace platform {
class PreferenceStore;
}

// The stored progress of the classic levels: "last_stage" (the highest level cleared) and
// the per-level gift keys. Values outside their range are clamped, with one log line.
class StageProgress {
public:
    // "last_stage" within 0..STAGE_MAX; an out-of-range value is logged and clamped (and
    // written back clamped, so it is logged once).
    [[nodiscard]] static std::int32_t LastStage(platform::PreferenceStore* prefs);
    // Stores `stage` when it is higher than "last_stage" and flushes at once, so a kill
    // right after a clear keeps it. True when it was stored.
    static bool RecordClear(platform::PreferenceStore* prefs, std::int32_t stage);
    // The level the start label names: the one after "last_stage", never above STAGE_MAX.
    [[nodiscard]] static std::int32_t NextLevel(platform::PreferenceStore* prefs);
    // "STAGE_GIFT_{level}" (0: not taken yet).
    [[nodiscard]] static bool GiftTaken(platform::PreferenceStore* prefs, std::int32_t level);
};
