#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/ServerSettings.h"
#include "service/Clock.h"

class Database;
class SessionPool;
class WriteQueue;
class TournamentService;
class Metrics;
class RateLimiter;
class HttpFrontend;
class SharedRanks;
class UnknownIdBudget;
class EventServer;

// The whole server: database (owner lock, migrations), rank rebuild, HTTP front end,
// and a background ticker that rolls tournaments and applies admin changes.
// Start() serves on a thread of its own (tests, main); Stop() lets in-flight requests
// finish, commits every queued write, then closes.
class ServerApp {
public:
    ServerApp(ServerSettings settings, const Clock& clock);
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    // Opens the database, takes the owner lock, migrates, rebuilds the rank index, binds
    // the listen address (port 0 picks a free one) and starts serving. Throws
    // std::runtime_error with a message for the operator when any step fails.
    void Start();

    // Graceful stop; idempotent.
    void Stop();

    // Blocks until Stop() has been called (from another thread or a signal).
    void WaitUntilStopped();

    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] const ServerSettings& Settings() const { return settings_; }
    [[nodiscard]] TournamentService& Service() { return *service_; }

private:
    void TickerLoop();
    static void RaiseDescriptorLimit();
    void AddConnectionMetrics();

    ServerSettings settings_;
    const Clock& clock_;
    std::unique_ptr<SharedRanks> shared_;  // ranks in Redis only
    std::unique_ptr<Database> database_;
    std::unique_ptr<SessionPool> reads_;
    std::unique_ptr<WriteQueue> writes_;
    std::unique_ptr<TournamentService> service_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<RateLimiter> limiter_;
    std::unique_ptr<UnknownIdBudget> unknownIds_;
    std::unique_ptr<HttpFrontend> frontend_;
    std::unique_ptr<EventServer> http_;
    std::thread ticker_;
    int port_ = 0;
    std::mutex stopMutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    bool started_ = false;
    std::once_flag stopOnce_;
};
