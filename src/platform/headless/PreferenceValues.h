#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// One stored preference: a 32-bit integer or a text. A key holds one kind at a time;
// writing the other kind replaces it.
using PreferenceValue = std::variant<std::int32_t, std::string>;

// The key -> value map behind the preference stores, with the typed reads they share.
// A read of the wrong kind (an integer read of a text key) answers the default.
class PreferenceValues {
public:
    [[nodiscard]] std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const;
    [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue) const;
    [[nodiscard]] bool HasKey(std::string_view key) const;
    void Set(std::string_view key, PreferenceValue value);
    [[nodiscard]] const std::map<std::string, PreferenceValue, std::less<>>& All() const { return values_; }

private:
    std::map<std::string, PreferenceValue, std::less<>> values_;
};

}  // namespace platform
