#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/RemoteConfigSource.h"
#include "platform/RemoteValueTable.h"
#include "platform/WallClock.h"
#include "platform/http/HttpClient.h"

namespace platform {

// Remote configuration from the score server: a fetch is `GET <url>` (a JSON object of
// keys and values) through the background HTTP client. The last good answer is kept in
// a file in the player's data folder with the time it was fetched, so a fetch within
// the cache age of it is answered from the file (also on a later start, also offline).
// Once a listener is registered the server is asked again every `pollSeconds`, and a
// changed value is pushed to the listener. A file that cannot be written costs one log
// line. Main thread only; callbacks run from the HTTP client's main-thread delivery.
class ServerRemoteConfig final : public RemoteConfigSource {
public:
    // Runs `call` once after `seconds` on the main thread (the game's delayed calls).
    using Scheduler = std::function<void(double seconds, std::function<void()> call)>;

    struct Options {
        std::string url;
        std::filesystem::path cacheFile;
        double pollSeconds = 300.0;
    };

    ServerRemoteConfig(HttpClient& http, const WallClock& clock, Scheduler schedule, Options options);
    ~ServerRemoteConfig() override;
    ServerRemoteConfig(const ServerRemoteConfig&) = delete;
    ServerRemoteConfig& operator=(const ServerRemoteConfig&) = delete;

    void SetDefaults(std::vector<std::pair<std::string, RemoteValue>> defaults, Done done) override;
    void Fetch(std::int64_t maxCacheAgeSeconds, Done done) override;
    [[nodiscard]] RemoteFetchStatus LastFetchStatus() const override { return status_; }
    [[nodiscard]] std::string LastFetchError() const override { return error_; }
    void Activate(std::function<void(bool)> done) override;
    [[nodiscard]] RemoteValue GetValue(std::string_view key) const override { return table_.Get(key); }
    void SetUpdateListener(UpdateListener listener) override;

private:
    // Asks the server; `done` gets the values, or none with the reason.
    void Request(std::function<void(std::optional<RemoteValues>, std::string)> done);
    void LoadCache();
    void SaveCache();
    void SchedulePoll();
    void Poll();

    HttpClient& http_;
    const WallClock& clock_;
    Scheduler schedule_;
    Options options_;
    RemoteValueTable table_;
    std::optional<RemoteValues> cached_;
    std::int64_t cachedAt_ = 0;
    RemoteFetchStatus status_ = RemoteFetchStatus::NoFetchYet;
    std::string error_;
    UpdateListener listener_;
    bool polling_ = false;
    bool pollFailing_ = false;
    bool cacheWriteFailed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
