/*
 * Turns remote-config JSON into typed values and back, and keeps the default, fetched and active
 * sets apart. ParseRemoteValues builds a set that a caller can store as fetched; it reaches Get
 * only once Activate has copied it over the active set. Change detection compares a candidate with
 * the active set alone, so defaults never count as a change.
 */
#include "platform/RemoteValueTable.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <set>

namespace platform {

RemoteValue RemoteValue::Bool(bool value) {
    RemoteValue v;
    v.kind = Kind::Bool;
    v.boolValue = value;
    v.text = value ? "true" : "false";
    return v;
}

RemoteValue RemoteValue::Integer(std::int64_t value) {
    RemoteValue v;
    v.kind = Kind::Integer;
    v.intValue = value;
    v.text = std::to_string(value);
    return v;
}

std::string_view RemoteFetchStatusName(RemoteFetchStatus status) {
    switch (status) {
        case RemoteFetchStatus::Success: return "Success";
        case RemoteFetchStatus::Failure: return "Failure";
        case RemoteFetchStatus::NoFetchYet: break;
    }
    return "NoFetchYet";
}

namespace {

// The text is made from the value, so kind and text together settle equality even for numbers
// whose value is not stored: 1 and 1.0 differ in both.
bool Same(const RemoteValue& a, const RemoteValue& b) { return a.kind == b.kind && a.text == b.text; }

RemoteValue FromJson(const nlohmann::json& value) {
    RemoteValue v;
    // dump keeps the quotes around a string, which lets RemoteValuesToJson parse the text back to
    // the same kind.
    v.text = value.dump();
    if (value.is_boolean()) {
        v.kind = RemoteValue::Kind::Bool;
        v.boolValue = value.get<bool>();
    } else if (value.is_number_integer() && value.is_number_unsigned()) {
        // The JSON reader keeps non-negative integers unsigned; those beyond int64
        // count as plain numbers.
        const auto u = value.get<std::uint64_t>();
        // 9223372036854775807 is still an Integer; one more becomes a Number, with intValue left
        // at 0 and the digits kept in text.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            v.kind = RemoteValue::Kind::Integer;
            v.intValue = static_cast<std::int64_t>(u);
        } else {
            v.kind = RemoteValue::Kind::Number;
        }
    } else if (value.is_number_integer()) {
        v.kind = RemoteValue::Kind::Integer;
        v.intValue = value.get<std::int64_t>();
    } else if (value.is_number()) {
        v.kind = RemoteValue::Kind::Number;
    } else if (value.is_string()) {
        v.kind = RemoteValue::Kind::Text;
    } else {
        v.kind = RemoteValue::Kind::Other;
    }
    return v;
}

}  // namespace

std::optional<RemoteValues> ParseRemoteValues(std::string_view json, std::string* error) {
    // With exceptions off, malformed input comes back as a discarded value, which must be tested
    // before anything else is read from it.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        if (error != nullptr) *error = "not JSON";
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        if (error != nullptr) *error = "not a JSON object";
        return std::nullopt;
    }
    RemoteValues values;
    for (const auto& [key, value] : parsed.items()) values[key] = FromJson(value);
    return values;
}

std::string RemoteValuesToJson(const RemoteValues& values) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        const auto parsed = nlohmann::json::parse(value.text, nullptr, false);
        // Text that does not parse, such as a bare abc, is written as a JSON string instead of
        // being lost.
        out[key] = parsed.is_discarded() ? nlohmann::json(value.text) : parsed;
    }
    return out.dump();
}

void RemoteValueTable::SetDefaults(const std::vector<std::pair<std::string, RemoteValue>>& defaults) {
    defaults_.clear();
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

std::vector<std::string> RemoteValueTable::Activate() {
    // The comparison must come before the copy, since afterwards the two sets are equal and
    // nothing would be reported. The fetched set stays in place, so a second Activate without a
    // new fetch returns an empty list.
    std::vector<std::string> changed = ChangedKeys(fetched_);
    active_ = fetched_;
    return changed;
}

// The first pass finds added and changed keys, the second removed ones. With active {a:1, b:2} and
// candidate {b:3, c:4} the result is a, b, c, in sorted order because the keys pass through a set.
std::vector<std::string> RemoteValueTable::ChangedKeys(const RemoteValues& candidate) const {
    std::set<std::string> keys;
    for (const auto& [key, value] : candidate) {
        const auto found = active_.find(key);
        if (found == active_.end() || !Same(found->second, value)) keys.insert(key);
    }
    for (const auto& [key, value] : active_) {
        if (!candidate.contains(key)) keys.insert(key);
    }
    return {keys.begin(), keys.end()};
}

RemoteValue RemoteValueTable::Get(std::string_view key) const {
    // Presence alone decides: an active entry of any kind, even a JSON null stored as Other, hides
    // the default.
    if (const auto found = active_.find(key); found != active_.end()) return found->second;
    if (const auto found = defaults_.find(key); found != defaults_.end()) return found->second;
    return {};
}

}  // namespace platform
