#pragma once

#include <memory>

#include "platform/MainThreadQueue.h"
#include "platform/http/HttpClient.h"

namespace platform {

// HttpClient on libcurl: one background worker thread drives every transfer with a
// curl multi handle and posts each callback to `queue`. Time-outs, TLS and connection
// reuse are libcurl's defaults unless Options say otherwise. `queue` must outlive the
// client. Post may be called from any thread.
class CurlHttpClient final : public HttpClient {
public:
    struct Options {
        // Whole-transfer limit in milliseconds; 0 keeps libcurl's default (none).
        long timeoutMs = 0;
    };

    explicit CurlHttpClient(platform::MainThreadQueue& queue);
    CurlHttpClient(platform::MainThreadQueue& queue, Options options);
    // Shuts down (see Shutdown).
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void Post(HttpFormPost request, HttpCallback callback) override;
    void Get(HttpGet request, HttpCallback callback) override;

    // Aborts every request in flight, stops the worker and waits for it. Each aborted
    // request, and each request posted afterwards, gets its callback with status 0.
    // Safe to call more than once.
    void Shutdown();

    // Requests accepted but not yet called back (queued for the main thread counts as done).
    [[nodiscard]] std::size_t InFlight() const;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace platform
