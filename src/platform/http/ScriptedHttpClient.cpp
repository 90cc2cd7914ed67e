/*
 * Answers HTTP requests from in-memory queues of responders, one queue per URL, with no network
 * involved. Get becomes a Post, which records the request and either parks it in held_ or computes
 * its answer at once. Both ways end in Deliver, which hands the callback to the main-thread queue.
 * A held request takes its scripted answer when it is released, not when it arrives, so the order
 * of releases decides who gets which answer.
 */
#include "platform/http/ScriptedHttpClient.h"

#include <utility>

namespace platform {

ScriptedHttpClient::ScriptedHttpClient(platform::MainThreadQueue& queue) : queue_(queue) {}

ScriptedHttpClient::~ScriptedHttpClient() {
    // These callbacks run after the client is gone, which works because the closure Deliver posts
    // owns its callback and result and does not refer to the client.
    for (auto& held : held_) {
        HttpResult gone;
        gone.error = "aborted: the HTTP client is shut down";
        Deliver(std::move(held.callback), std::move(gone));
    }
}

void ScriptedHttpClient::Script(const std::string& url, HttpResult answer) {
    Respond(url, [answer = std::move(answer)](const HttpFormPost&) { return answer; });
}

void ScriptedHttpClient::Script(const std::string& url, long status, std::string body) {
    HttpResult answer;
    answer.status = status;
    answer.body = std::move(body);
    Script(url, std::move(answer));
}

void ScriptedHttpClient::Respond(const std::string& url, Responder responder) {
    scripts_[url].push_back(std::move(responder));
}

void ScriptedHttpClient::ClearScripts() { scripts_.clear(); }

void ScriptedHttpClient::SetHolding(bool holding) { holding_ = holding; }

bool ScriptedHttpClient::Release(std::size_t index) {
    if (index >= held_.size()) {
        return false;
    }
    // The script is looked up only now, so answers added while the request was waiting count too.
    HttpResult result = Answer(held_[index].request);
    return Release(index, std::move(result));
}

bool ScriptedHttpClient::Release(std::size_t index, HttpResult answer) {
    if (index >= held_.size()) {
        return false;
    }
    auto it = held_.begin() + static_cast<std::ptrdiff_t>(index);
    HttpCallback callback = std::move(it->callback);
    // The callback is moved out first because the erase destroys the entry. Later requests move
    // down by one: after Release(0), the former index 1 is index 0.
    held_.erase(it);
    Deliver(std::move(callback), std::move(answer));
    return true;
}

void ScriptedHttpClient::ReleaseAll() {
    while (!held_.empty()) {
        Release(0);
    }
}

std::vector<HttpFormPost> ScriptedHttpClient::RequestsTo(const std::string& url) const {
    std::vector<HttpFormPost> out;
    for (const auto& r : requests_) {
        if (r.url == url) {
            out.push_back(r);
        }
    }
    return out;
}

void ScriptedHttpClient::Post(HttpFormPost request, HttpCallback callback) {
    // Recorded before the holding check, so held requests show up in Requests as well.
    requests_.push_back(request);
    if (holding_) {
        held_.push_back(Held{std::move(request), std::move(callback)});
        return;
    }
    HttpResult result = Answer(request);
    Deliver(std::move(callback), std::move(result));
}

void ScriptedHttpClient::Get(HttpGet request, HttpCallback callback) {
    // Scripted by URL like a POST; recorded as a request with no form field.
    HttpFormPost asPost;
    asPost.url = std::move(request.url);
    Post(std::move(asPost), std::move(callback));
}

HttpResult ScriptedHttpClient::Answer(const HttpFormPost& request) {
    auto it = scripts_.find(request.url);
    if (it == scripts_.end() || it->second.empty()) {
        HttpResult none;
        none.error = "no scripted answer for " + request.url;
        return none;
    }
    auto& answers = it->second;
    // A copy, because pop_front destroys the stored responder before it is called. With answers A
    // and B scripted, three requests get A, B and B.
    Responder responder = answers.front();
    if (answers.size() > 1) {
        answers.pop_front();
    }
    return responder(request);
}

void ScriptedHttpClient::Deliver(HttpCallback callback, HttpResult result) {
    queue_.Post([callback = std::move(callback), result = std::move(result)]() mutable {
        if (callback) {
            callback(std::move(result));
        }
    });
}

}  // namespace platform
