/*
 * Supplies configuration values from a server, with the last kept answer cached on disk. Fetch and
 * Poll share Request, which turns an HTTP result into either parsed values or a reason. Good
 * values go to cached_ and the file, and then to table_, which GetValue reads; Activate is a
 * separate step on that table. Polling starts with a listener and re-arms itself after each
 * answer. Pending callbacks hold a weak reference to alive_ and do nothing once the object is
 * gone.
 */
#include "platform/local/ServerRemoteConfig.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <utility>

#include "platform/local/DurableFile.h"

namespace platform {

ServerRemoteConfig::ServerRemoteConfig(HttpClient& http, const WallClock& clock, Scheduler schedule,
                                       Options options)
    : http_(http), clock_(clock), schedule_(std::move(schedule)), options_(std::move(options)) {
    LoadCache();
}

// Expires the weak references before any member is destroyed.
ServerRemoteConfig::~ServerRemoteConfig() { alive_.reset(); }

void ServerRemoteConfig::LoadCache() {
    const auto text = DurableFile::Read(options_.cacheFile);
    if (!text) return;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("fetchedAtUnixMillis") || !json["fetchedAtUnixMillis"].is_number_integer() ||
        !json.contains("values") || !json["values"].is_object()) {
        spdlog::warn("remote config cache {} is not readable; ignored", options_.cacheFile.string());
        return;
    }
    // Fills only the cache, not table_: stored values reach the table when a Fetch finds them
    // young enough.
    cached_ = ParseRemoteValues(json["values"].dump(), nullptr);
    cachedAt_ = json["fetchedAtUnixMillis"].get<std::int64_t>();
}

void ServerRemoteConfig::SaveCache() {
    if (!cached_) return;
    // The wrapper is built by hand around the values' own JSON, giving
    // {"fetchedAtUnixMillis":1000,"values":{...}}, the shape that LoadCache checks.
    const std::string text = "{\"fetchedAtUnixMillis\":" + std::to_string(cachedAt_) +
                             ",\"values\":" + RemoteValuesToJson(*cached_) + "}\n";
    std::string error;
    if (DurableFile::Write(options_.cacheFile, text, &error)) {
        cacheWriteFailed_ = false;
        return;
    }
    if (!cacheWriteFailed_) spdlog::warn("remote config not kept for the next start ({})", error);
    cacheWriteFailed_ = true;
}

void ServerRemoteConfig::SetDefaults(std::vector<std::pair<std::string, RemoteValue>> defaults, Done done) {
    table_.SetDefaults(defaults);
    if (done) done();
}

void ServerRemoteConfig::Request(std::function<void(std::optional<RemoteValues>, std::string)> done) {
    // Must stay weak: a shared_ptr held by the callback would keep the flag alive, and the check
    // below would never see the object's end.
    std::weak_ptr<bool> alive = alive_;
    http_.Get(HttpGet{options_.url}, [this, alive, done = std::move(done)](HttpResult result) {
        // Comes before any use of this. The callbacks of Fetch and Poll also use this unchecked
        // and rely on this test.
        if (alive.expired()) return;
        if (!result.Finished()) {
            done(std::nullopt, "no answer from " + options_.url + ": " + result.error);
            return;
        }
        if (result.status != 200) {
            done(std::nullopt, options_.url + " answered HTTP " + std::to_string(result.status));
            return;
        }
        std::string why;
        auto values = ParseRemoteValues(result.body, &why);
        if (!values) {
            done(std::nullopt, "the answer of " + options_.url + " is " + why);
            return;
        }
        done(std::move(values), {});
    });
}

void ServerRemoteConfig::Fetch(std::int64_t maxCacheAgeSeconds, Done done) {
    const std::int64_t age = clock_.NowUnixMillis() - cachedAt_;
    // A negative age means the clock was set back, so the cache is not used. With a limit of 3600,
    // an answer 1,000,000 ms old is below 3,600,000 and is used; a limit of 0 always asks the
    // server. On this path done runs before Fetch returns.
    if (cached_ && age >= 0 && age < maxCacheAgeSeconds * 1000) {
        table_.SetFetched(*cached_);
        status_ = RemoteFetchStatus::Success;
        error_.clear();
        if (done) done();
        return;
    }
    Request([this, done = std::move(done)](std::optional<RemoteValues> values, std::string why) {
        if (values) {
            // A copy, because the values are moved into the table below; the cache and the file
            // need them first.
            cached_ = values;
            cachedAt_ = clock_.NowUnixMillis();
            SaveCache();
            table_.SetFetched(std::move(*values));
            status_ = RemoteFetchStatus::Success;
            error_.clear();
        } else {
            // A failure leaves the table and the cache as they were, so earlier values stay in
            // use.
            status_ = RemoteFetchStatus::Failure;
            error_ = std::move(why);
        }
        if (done) done();
    });
}

void ServerRemoteConfig::Activate(std::function<void(bool)> done) {
    // True when the table names at least one key that changed.
    const bool changed = !table_.Activate().empty();
    if (done) done(changed);
}

void ServerRemoteConfig::SetUpdateListener(UpdateListener listener) {
    listener_ = std::move(listener);
    if (listener_) SchedulePoll();
}

void ServerRemoteConfig::SchedulePoll() {
    // polling_ is true while a timer is waiting, so setting another listener then does not start a
    // second one. No scheduler, or an interval of zero or less, turns polling off.
    if (polling_ || !schedule_ || options_.pollSeconds <= 0.0) return;
    polling_ = true;
    std::weak_ptr<bool> alive = alive_;
    schedule_(options_.pollSeconds, [this, alive] {
        if (alive.expired()) return;
        polling_ = false;
        // A listener removed during the wait ends the polling here, without a request.
        if (listener_) Poll();
    });
}

void ServerRemoteConfig::Poll() {
    Request([this](std::optional<RemoteValues> values, std::string why) {
        if (!values) {
            // One report per failing streak: an offline player is not told every poll.
            if (!pollFailing_ && listener_) listener_({std::move(why), {}});
            pollFailing_ = true;
        } else {
            pollFailing_ = false;
            // Compared before SetFetched, while the table still holds the earlier values. An
            // unchanged answer writes nothing and leaves cachedAt_ alone. Polls do not touch
            // status_ or error_, which describe the last Fetch.
            const std::vector<std::string> changed = table_.ChangedKeys(*values);
            if (!changed.empty()) {
                cached_ = values;
                cachedAt_ = clock_.NowUnixMillis();
                SaveCache();
                table_.SetFetched(std::move(*values));
                if (listener_) listener_({{}, changed});
            }
        }
        // The next wait starts only after this answer, good or bad, so a slow server stretches the
        // interval.
        if (listener_) SchedulePoll();
    });
}

}  // namespace platform
