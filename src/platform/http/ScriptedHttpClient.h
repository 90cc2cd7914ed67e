#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/MainThreadQueue.h"
#include "platform/http/HttpClient.h"

namespace platform {

// Headless HttpClient for tests and tools: answers come from a script per URL, every
// request is recorded, and callbacks are posted to `queue` like a real client's (they
// run at the next Drain). Requests can be held back to answer them later or out of
// order. Main thread only; `queue` must outlive the client.
class ScriptedHttpClient final : public HttpClient {
public:
    // Computes the answer to one request.
    using Responder = std::function<HttpResult(const HttpFormPost&)>;

    explicit ScriptedHttpClient(platform::MainThreadQueue& queue);
    // Every held request gets its callback with status 0 (the client is gone).
    ~ScriptedHttpClient() override;
    ScriptedHttpClient(const ScriptedHttpClient&) = delete;
    ScriptedHttpClient& operator=(const ScriptedHttpClient&) = delete;

    // Adds an answer for `url`. Requests take the scripted answers in order; the last
    // one stays and answers every later request. A URL without a script fails (status 0).
    void Script(const std::string& url, HttpResult answer);
    // Shorthand: a finished exchange with this status and body.
    void Script(const std::string& url, long status, std::string body);
    // Adds an answer computed from the request itself (same ordering as Script).
    void Respond(const std::string& url, Responder responder);
    // Drops every script.
    void ClearScripts();

    // While holding, requests wait unanswered until Release or ReleaseAll.
    void SetHolding(bool holding);
    // Answers held request `index` (0 = oldest) from its script; false when there is none.
    bool Release(std::size_t index = 0);
    // Answers held request `index` with `answer` instead of the script.
    bool Release(std::size_t index, HttpResult answer);
    void ReleaseAll();
    [[nodiscard]] std::size_t HeldCount() const { return held_.size(); }

    // Every request posted so far, in order.
    [[nodiscard]] const std::vector<HttpFormPost>& Requests() const { return requests_; }
    // Requests posted to `url`, in order.
    [[nodiscard]] std::vector<HttpFormPost> RequestsTo(const std::string& url) const;

    void Post(HttpFormPost request, HttpCallback callback) override;
    // Answered from the scripts of its URL, as a POST there would be.
    void Get(HttpGet request, HttpCallback callback) override;

private:
    struct Held {
        HttpFormPost request;
        HttpCallback callback;
    };

    HttpResult Answer(const HttpFormPost& request);
    void Deliver(HttpCallback callback, HttpResult result);

    platform::MainThreadQueue& queue_;
    std::map<std::string, std::deque<Responder>> scripts_;
    std::vector<HttpFormPost> requests_;
    std::deque<Held> held_;
    bool holding_ = false;
};

}  // namespace platform
