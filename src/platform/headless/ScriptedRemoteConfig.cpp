/*
 * Plays a remote-config backend from queued answers, with a RemoteValueTable keeping the values.
 * Requests pass their last step through Run, which either calls it or parks it for Release. A held
 * Fetch has not yet touched the table or the status, while SetDefaults and Activate have already
 * changed the table and hold back only the callback.
 */
#include "platform/headless/ScriptedRemoteConfig.h"

#include <utility>

namespace platform {

void ScriptedRemoteConfig::ScriptFetch(std::string json) { answers_.push_back({true, std::move(json)}); }

void ScriptedRemoteConfig::ScriptFetchFailure(std::string error) {
    answers_.push_back({false, std::move(error)});
}

std::vector<std::string> ScriptedRemoteConfig::PushUpdate(const std::string& json) {
    auto values = ParseRemoteValues(json, nullptr);
    if (!values) return {};
    // Must precede SetFetched: the comparison needs the table as it was, and values is moved from
    // there.
    std::vector<std::string> changed = table_.ChangedKeys(*values);
    table_.SetFetched(std::move(*values));
    if (!changed.empty() && listener_) listener_({{}, changed});
    return changed;
}

void ScriptedRemoteConfig::PushError(std::string error) {
    if (listener_) listener_({std::move(error), {}});
}

bool ScriptedRemoteConfig::Release() {
    if (held_.empty()) return false;
    auto call = std::move(held_.front());
    // Popped before the call, so a callback may issue new requests or call Release itself.
    held_.pop_front();
    call();
    return true;
}

void ScriptedRemoteConfig::Run(std::function<void()> call) {
    if (holding_) {
        // Switching holding off does not flush this queue; later calls then run ahead of those
        // still held.
        held_.push_back(std::move(call));
    } else {
        call();
    }
}

void ScriptedRemoteConfig::SetDefaults(std::vector<std::pair<std::string, RemoteValue>> defaults, Done done) {
    table_.SetDefaults(defaults);
    Run([done = std::move(done)] {
        if (done) done();
    });
}

void ScriptedRemoteConfig::Fetch(std::int64_t maxCacheAgeSeconds, Done done) {
    ++fetchCount_;
    lastMaxCacheAge_ = maxCacheAgeSeconds;
    // Stands when the script is empty. The answer is taken now, not on Release, so held fetches
    // get their answers in call order.
    Answer answer{false, "offline"};
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    Run([this, answer = std::move(answer), done = std::move(done)] {
        if (answer.ok) {
            std::string why;
            if (auto values = ParseRemoteValues(answer.text, &why)) {
                table_.SetFetched(std::move(*values));
                status_ = RemoteFetchStatus::Success;
                error_.clear();
            } else {
                // Only status and error change here; the table is not touched.
                status_ = RemoteFetchStatus::Failure;
                error_ = why;
            }
        } else {
            status_ = RemoteFetchStatus::Failure;
            error_ = answer.text;
        }
        if (done) done();
    });
}

void ScriptedRemoteConfig::Activate(std::function<void(bool)> done) {
    const bool changed = !table_.Activate().empty();
    Run([changed, done = std::move(done)] {
        if (done) done(changed);
    });
}

}  // namespace platform
