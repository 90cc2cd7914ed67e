#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/PreferenceStore.h"
#include "platform/headless/PreferenceValues.h"

namespace platform {

// A preference store held in memory, for tests and headless tools. It keeps two copies:
// what the game sees (every write at once) and what a flush has committed, so a test can
// check that a setter flushed and what a restart after a crash would find.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    MemoryPreferenceStore() = default;

    [[nodiscard]] std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override;
    void SetInt(std::string_view key, std::int32_t value) override;
    [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue) const override;
    void SetString(std::string_view key, std::string_view value) override;
    [[nodiscard]] bool HasKey(std::string_view key) const override;
    void Flush() override;
    void OnPause() override;

    // Number of Flush calls so far (OnPause counts as one flush too).
    [[nodiscard]] int FlushCount() const { return flushCount_; }
    [[nodiscard]] int PauseCount() const { return pauseCount_; }
    // True when something was written since the last flush.
    [[nodiscard]] bool HasUnflushedWrites() const { return dirty_; }
    // A new store holding only what was flushed: the state a restart after a crash sees.
    [[nodiscard]] MemoryPreferenceStore CommittedCopy() const;

private:
    PreferenceValues live_;
    PreferenceValues committed_;
    int flushCount_ = 0;
    int pauseCount_ = 0;
    bool dirty_ = false;
};

}  // namespace platform
