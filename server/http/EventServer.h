#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/HttpMessage.h"
#include "http/HttpSettings.h"
#include "http/RequestReader.h"
#include "http/WorkerPool.h"

// The server's sockets: one epoll loop accepts connections, reads each request within
// its deadlines and limits (RequestReader), and hands only complete requests to a
// fixed pool of worker threads; answers come back to the loop, which writes them.
// Idle, slow and half-sent connections therefore hold no thread. The loop enforces the
// idle, header, body and write deadlines, a cap on connections per client address and
// in all, and a graceful stop that ends within the stop grace.
class EventServer {
public:
    struct Hooks {
        // Runs on a worker: the answer to a complete request.
        std::function<HttpResponse(HttpRequest&)> handle;
        // Runs on the loop: the answer to a request refused while it was read (status
        // 400, 408, 413, 416, 417, 431, 501, 505) or a connection refused at accept
        // (429, 503). `partial` holds what was read of the request, if anything.
        std::function<HttpResponse(const HttpRequest& partial, int httpStatus, const std::string& reason)>
            refuse;
    };

    struct Counters {
        std::atomic<std::uint64_t> accepted{0};
        std::atomic<std::uint64_t> refusedPerAddress{0};
        std::atomic<std::uint64_t> refusedFull{0};
        std::atomic<std::uint64_t> closedIdle{0};      // idle deadline, or room for a new one
        std::atomic<std::uint64_t> timedOut{0};        // header, body or write deadline
        std::atomic<std::uint64_t> refusedRequests{0};  // by the reader's limits
        std::atomic<std::int64_t> open{0};
    };

    EventServer(const HttpSettings& settings, std::size_t workers, Hooks hooks);
    ~EventServer();
    EventServer(const EventServer&) = delete;
    EventServer& operator=(const EventServer&) = delete;

    // Binds and listens (port 0 picks a free one) and returns the port. The port is not
    // shared with any other socket: a second server on it fails here. Throws
    // std::runtime_error naming the address and the reason.
    int Listen(const std::string& host, int port);

    // Starts the loop and the workers.
    void Start();

    // Stops accepting, closes idle connections, lets requests under way finish and
    // their answers go out (with "Connection: close") for up to the stop grace, then
    // closes the rest. Idempotent.
    void Stop();

    [[nodiscard]] const Counters& Stats() const { return counters_; }

private:
    struct Connection;
    struct Completion {
        std::uint64_t id;
        std::string bytes;
        bool close;
    };
    enum class Phase { Reading, Working, Writing, Draining };

    void Loop();
    void AcceptAll(std::int64_t now);
    void OnReadable(Connection& c, std::int64_t now);
    void Consume(Connection& c, std::string_view data, std::int64_t now);
    // Reads a trusted balancer's PROXY line at the start of a connection, then passes on
    // the rest on (`c` may be closed when it returns).
    void TakeProxyHeader(Connection& c, std::string_view data, std::int64_t now);
    void Dispatch(Connection& c);
    void Refuse(Connection& c, int status, const std::string& reason, std::int64_t now);
    void Send(Connection& c, std::string bytes, bool close, std::int64_t now);
    void TryWrite(Connection& c, std::int64_t now);
    void AfterAnswer(Connection& c, std::int64_t now);
    void TakeCompletions(std::int64_t now);
    void Sweep(std::int64_t now);
    void Watch(Connection& c, std::uint32_t events);
    void Close(std::uint64_t id);
    bool MakeRoom();
    void NoteCapRefusal(const std::string& address, bool perAddress, std::int64_t now);
    [[nodiscard]] RequestReader::Limits ReaderLimits() const;

    const HttpSettings& settings_;
    Hooks hooks_;
    WorkerPool workers_;
    Counters counters_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::string listenAddress_;
    std::thread loop_;
    std::atomic<bool> stopping_{false};
    std::once_flag stopOnce_;
    bool acceptPaused_ = false;

    std::uint64_t nextId_ = 2;  // 0 = listening socket, 1 = wake-up
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::unordered_map<std::string, std::int32_t> perAddress_;

    std::mutex completionsMutex_;
    std::vector<Completion> completions_;

    // Cap refusals are logged once a second with their count, not once each.
    std::int64_t capLogAt_ = 0;
    std::uint64_t capRefusedSinceLog_ = 0;
    std::string capLastAddress_;
};
