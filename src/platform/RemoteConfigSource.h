#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One remote-config value as a source holds it: its JSON kind and, for booleans and
// integers that fit 64 bits, the value. `text` is the value as written, for diagnostics.
struct RemoteValue {
    enum class Kind { Missing, Bool, Integer, Number, Text, Other };
    Kind kind = Kind::Missing;
    bool boolValue = false;
    std::int64_t intValue = 0;
    std::string text;

    [[nodiscard]] static RemoteValue Bool(bool value);
    [[nodiscard]] static RemoteValue Integer(std::int64_t value);
};

enum class RemoteFetchStatus { NoFetchYet, Success, Failure };

// "Success", "Failure", "NoFetchYet".
[[nodiscard]] std::string_view RemoteFetchStatusName(RemoteFetchStatus status);

// What the real-time update listener receives: an error name, or the keys whose
// fetched values changed.
struct RemoteConfigUpdate {
    std::string error;
    std::vector<std::string> updatedKeys;
};

// The remote-configuration service. Values pass through three stages: the defaults
// given by the game, the values of the last successful fetch, and the active values
// (what GetValue answers) that Activate makes of the fetched ones. Every callback runs
// on the main thread exactly once; a source may call it before the call returns.
class RemoteConfigSource {
public:
    using Done = std::function<void()>;
    using UpdateListener = std::function<void(const RemoteConfigUpdate&)>;

    virtual ~RemoteConfigSource() = default;

    // The value GetValue answers for a key the remote has not set.
    virtual void SetDefaults(std::vector<std::pair<std::string, RemoteValue>> defaults, Done done) = 0;
    // Fetches the remote values; a successful fetch younger than `maxCacheAgeSeconds`
    // is answered from the source's cache. LastFetchStatus tells the outcome.
    virtual void Fetch(std::int64_t maxCacheAgeSeconds, Done done) = 0;
    [[nodiscard]] virtual RemoteFetchStatus LastFetchStatus() const = 0;
    // Why the last fetch failed, in a few words ("not JSON", "no answer from ..."), for
    // the one log line about it; empty after a success.
    [[nodiscard]] virtual std::string LastFetchError() const { return {}; }
    // Makes the fetched values active; `done` gets whether anything changed.
    virtual void Activate(std::function<void(bool)> done) = 0;
    // The active value of `key`, else its default, else a Missing value.
    [[nodiscard]] virtual RemoteValue GetValue(std::string_view key) const = 0;
    // Registers the listener for values changed remotely after a fetch; an empty one
    // removes it.
    virtual void SetUpdateListener(UpdateListener listener) = 0;
};

}  // namespace platform
