/*
 * Keeps typed values by key and answers a read with the caller's default unless the key holds the
 * kind asked for. HasKey ignores the kind, so it can be true while a typed read still gives the
 * default.
 */
#include "platform/headless/PreferenceValues.h"

#include <utility>

namespace platform {

std::int32_t PreferenceValues::GetInt(std::string_view key, std::int32_t defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        return defaultValue;
    }
    // get_if gives null for the other kind, where std::get would throw.
    const auto* value = std::get_if<std::int32_t>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

std::string PreferenceValues::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::string(defaultValue);
    }
    const auto* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : std::string(defaultValue);
}

bool PreferenceValues::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void PreferenceValues::Set(std::string_view key, PreferenceValue value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        it->second = std::move(value);
    }
}

}  // namespace platform
