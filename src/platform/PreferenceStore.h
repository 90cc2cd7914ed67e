#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The player's persistent key-value store: 32-bit integers and texts under text keys.
// Writes are visible to reads at once; Flush makes everything written so far durable.
// Implementations also commit unflushed writes when the app pauses (OnPause) or quits
// (destruction). Main thread only.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    [[nodiscard]] virtual std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const = 0;
    virtual void SetInt(std::string_view key, std::int32_t value) = 0;
    [[nodiscard]] virtual std::string GetString(std::string_view key, std::string_view defaultValue) const = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    [[nodiscard]] virtual bool HasKey(std::string_view key) const = 0;
    // Makes every write so far durable before it returns.
    virtual void Flush() = 0;
    // The app goes to the background: commit what is not yet durable.
    virtual void OnPause() { Flush(); }

    // False when writes cannot reach the disk this run (a read-only or unusable store
    // file); reads and writes still work in memory.
    [[nodiscard]] virtual bool CanSaveProgress() const { return true; }
    // True exactly once per store when progress cannot be saved, so the player is told
    // once (the shell shows it when it can); false otherwise.
    [[nodiscard]] bool TakeCannotSaveNotice() {
        if (CanSaveProgress() || cannotSaveNoticeTaken_) {
            return false;
        }
        cannotSaveNoticeTaken_ = true;
        return true;
    }

private:
    bool cannotSaveNoticeTaken_ = false;
};

}  // namespace platform
