#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/RemoteConfigSource.h"
#include "platform/RemoteValueTable.h"

namespace platform {

// Remote-config service for tests: each Fetch takes the next scripted answer (a JSON
// text, or a failure); PushUpdate plays the real-time listener. With holding on, the
// callbacks of SetDefaults, Fetch and Activate wait until Release, so a test can look
// at the state in between; otherwise they run before the call returns. Main thread only.
class ScriptedRemoteConfig final : public RemoteConfigSource {
public:
    // The next fetch answers with these values (a JSON object text); text that is not a
    // JSON object makes that fetch fail, as a broken answer would.
    void ScriptFetch(std::string json);
    // The next fetch fails with `error` (offline, time-out ...).
    void ScriptFetchFailure(std::string error);
    // A later fetch brings `json`: the changed keys go to the listener (nothing when no
    // value changed or no listener is registered). Returns the keys sent.
    std::vector<std::string> PushUpdate(const std::string& json);
    // The listener gets an error update.
    void PushError(std::string error);

    void SetHolding(bool holding) { holding_ = holding; }
    // Runs the oldest held callback; false when none is held.
    bool Release();
    [[nodiscard]] std::size_t HeldCount() const { return held_.size(); }

    [[nodiscard]] int fetchCount() const { return fetchCount_; }
    [[nodiscard]] std::int64_t lastMaxCacheAge() const { return lastMaxCacheAge_; }
    [[nodiscard]] bool hasListener() const { return static_cast<bool>(listener_); }
    [[nodiscard]] const RemoteValueTable& table() const { return table_; }

    void SetDefaults(std::vector<std::pair<std::string, RemoteValue>> defaults, Done done) override;
    void Fetch(std::int64_t maxCacheAgeSeconds, Done done) override;
    [[nodiscard]] RemoteFetchStatus LastFetchStatus() const override { return status_; }
    [[nodiscard]] std::string LastFetchError() const override { return error_; }
    void Activate(std::function<void(bool)> done) override;
    [[nodiscard]] RemoteValue GetValue(std::string_view key) const override { return table_.Get(key); }
    void SetUpdateListener(UpdateListener listener) override { listener_ = std::move(listener); }

private:
    struct Answer {
        bool ok = false;
        std::string text;  // JSON on success, the error otherwise
    };
    void Run(std::function<void()> call);

    RemoteValueTable table_;
    std::deque<Answer> answers_;
    std::deque<std::function<void()>> held_;
    UpdateListener listener_;
    RemoteFetchStatus status_ = RemoteFetchStatus::NoFetchYet;
    std::string error_;
    bool holding_ = false;
    int fetchCount_ = 0;
    std::int64_t lastMaxCacheAge_ = -1;
};

}  // namespace platform
