#pragma once

#include <cstddef>
#include <memory>

#include "platform/MainThreadQueue.h"
#include "platform/http/HttpClient.h"

namespace platform {

// HttpClient on libcurl: one background worker thread drives every transfer with a
// curl multi handle and posts each callback to `queue`. Every transfer has a finite
// connect and total time-out and a cap on the answer's size (Options); past either it
// is aborted and called back with status 0 and a log line. TLS and connection reuse are
// libcurl's defaults. `queue` must outlive the client. Post may be called from any thread.
class CurlHttpClient final : public HttpClient {
public:
    static constexpr long kDefaultTimeoutMs = 10000;
    static constexpr long kDefaultConnectTimeoutMs = 5000;
    static constexpr std::size_t kDefaultMaxBodyBytes = 4U * 1024U * 1024U;

    struct Options {
        // Whole-transfer limit in milliseconds; 0 or less means the default.
        long timeoutMs = kDefaultTimeoutMs;
        // Limit for the connection to be made, in milliseconds; 0 or less: the default.
        long connectTimeoutMs = kDefaultConnectTimeoutMs;
        // Largest answer body kept; a longer one aborts the transfer. 0: the default.
        std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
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
