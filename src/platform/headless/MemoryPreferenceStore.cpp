/*
 * Serves reads and writes from the live values and copies them over the committed ones on Flush. A
 * setter marks the store dirty even when the value is unchanged, and only a flush clears the mark.
 */
#include "platform/headless/MemoryPreferenceStore.h"

namespace platform {

std::int32_t MemoryPreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    return live_.GetInt(key, defaultValue);
}

void MemoryPreferenceStore::SetInt(std::string_view key, std::int32_t value) {
    live_.Set(key, value);
    dirty_ = true;
}

std::string MemoryPreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    return live_.GetString(key, defaultValue);
}

void MemoryPreferenceStore::SetString(std::string_view key, std::string_view value) {
    live_.Set(key, std::string(value));
    dirty_ = true;
}

bool MemoryPreferenceStore::HasKey(std::string_view key) const { return live_.HasKey(key); }

void MemoryPreferenceStore::Flush() {
    committed_ = live_;
    dirty_ = false;
    ++flushCount_;
}

void MemoryPreferenceStore::OnPause() {
    ++pauseCount_;
    Flush();
}

MemoryPreferenceStore MemoryPreferenceStore::CommittedCopy() const {
    // The copy starts clean with both counters at zero, and its live and committed values agree.
    MemoryPreferenceStore copy;
    copy.live_ = committed_;
    copy.committed_ = committed_;
    return copy;
}

}  // namespace platform
