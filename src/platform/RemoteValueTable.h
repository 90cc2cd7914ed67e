#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RemoteConfigSource.h"

namespace platform {

using RemoteValues = std::map<std::string, RemoteValue, std::less<>>;

// Reads a remote-config answer: a JSON object whose members are the keys. Returns none,
// with the reason in *error, when the text is not JSON or not an object.
[[nodiscard]] std::optional<RemoteValues> ParseRemoteValues(std::string_view json, std::string* error);
// The values as a JSON object text (the inverse of ParseRemoteValues).
[[nodiscard]] std::string RemoteValuesToJson(const RemoteValues& values);

// The three stages of a remote-config source (defaults, fetched, active) that every
// backend shares. Main thread only.
class RemoteValueTable {
public:
    void SetDefaults(const std::vector<std::pair<std::string, RemoteValue>>& defaults);
    void SetFetched(RemoteValues fetched) { fetched_ = std::move(fetched); }
    [[nodiscard]] const RemoteValues& fetched() const { return fetched_; }
    [[nodiscard]] const RemoteValues& active() const { return active_; }
    // Makes the fetched values active; returns the keys whose value changed.
    std::vector<std::string> Activate();
    // Keys whose value in `candidate` differs from the active values (added, removed
    // or changed).
    [[nodiscard]] std::vector<std::string> ChangedKeys(const RemoteValues& candidate) const;
    [[nodiscard]] RemoteValue Get(std::string_view key) const;

private:
    RemoteValues defaults_;
    RemoteValues fetched_;
    RemoteValues active_;
};

}  // namespace platform
