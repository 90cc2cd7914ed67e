/*
 * Puts CurlHttpClient and ReachabilityProbe up against servers that stay silent, stream without
 * end, send junk or disappear. Each test starts a RawServer whose function handles the bare socket
 * on a thread of its own, and posts to its address. Callbacks reach the results list when the test
 * thread drains the MainThreadQueue, so a test has to keep draining while it waits. The queue
 * belongs to the fixture and therefore outlives the clients made inside the tests.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "platform/MainThreadQueue.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/ReachabilityProbe.h"

namespace {

using platform::CurlHttpClient;
using platform::HttpResult;

// A raw TCP server on a loopback port that treats each connection with `serve`
// (given the socket and a stop flag), for servers no HTTP library would play:
// silent, endless or speaking garbage.
class RawServer {
public:
    using Serve = std::function<void(int socket, const std::atomic<bool>& stop)>;

    // Port 0 lets the kernel pick a free port, and getsockname reads the choice back for Url().
    // The socket already listens when the thread starts, so a client may connect as soon as the
    // constructor returns.
    explicit RawServer(Serve serve) : serve_(std::move(serve)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(listen_, 16);
        socklen_t len = sizeof(addr);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters: the flag ends the accept loop, and only after that thread is joined is
    // connections_ sure to grow no more and can be walked. A serve function must return once stop
    // is set or the peer is gone, or the join here hangs.
    ~RawServer() {
        stop_ = true;
        thread_.join();
        for (auto& t : connections_) t.join();
        ::close(listen_);
    }
    // Not copyable, because the threads hold this and the object owns the listening socket.
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
    [[nodiscard]] std::size_t Sent() const { return sent_.load(); }
    void AddSent(std::size_t bytes) { sent_ += bytes; }

private:
    void Run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            // Waits at most 20 ms for a connection, so the loop sees stop_ soon after it is set; a
            // plain accept would block until someone connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            int s = ::accept(listen_, nullptr, nullptr);
            if (s < 0) continue;
            // Each connection gets its own thread, so one that stays silent does not keep the next
            // from being accepted. The socket is closed when serve_ returns.
            connections_.emplace_back([this, s] {
                serve_(s, stop_);
                ::close(s);
            });
        }
    }

    Serve serve_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
    std::vector<std::thread> connections_;
};

// Waits, reading and dropping the request, until told to stop.
void Silent(int s, const std::atomic<bool>& stop) {
    char buffer[4096];
    while (!stop) {
        pollfd p{s, POLLIN, 0};
        // The short poll lets the loop look at stop again every 20 ms. A recv result of 0 (the
        // client closed the connection) or below (an error) ends the wait early.
        if (::poll(&p, 1, 20) > 0 && ::recv(s, buffer, sizeof(buffer), 0) <= 0) return;
    }
}

struct CurlLimits : ::testing::Test {
    platform::MainThreadQueue queue;
    std::vector<HttpResult> results;

    // The callback holds this, so the fixture has to be alive whenever the queue runs it.
    platform::HttpCallback Collect() {
        return [this](HttpResult r) { results.push_back(std::move(r)); };
    }
    // Runs the main-thread queue until `count` callbacks came or 10 s passed.
    bool DrainUntil(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Stops as soon as enough results are in; the 2 ms sleep keeps the loop from spinning
        // while the network works.
        while (results.size() < count && std::chrono::steady_clock::now() < end) {
            queue.Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return results.size() >= count;
    }
    static platform::HttpFormPost Form(const std::string& url) {
        return platform::HttpFormPost{url, platform::FormKind::UrlEncoded, "params", "e30="};
    }
};

TEST_F(CurlLimits, AServerThatNeverAnswersTimesOutWithOneCallbackAndALogLine) {
    RawServer server(Silent);
    engine::LogCapture log;
    CurlHttpClient::Options options;
    // A 300 ms limit against a server that never answers; the 5 s bound below leaves a slow
    // machine plenty of room.
    options.timeoutMs = 300;
    CurlHttpClient http(queue, options);
    const auto start = std::chrono::steady_clock::now();
    http.Post(Form(server.Url()), Collect());
    ASSERT_TRUE(DrainUntil(1));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(results[0].status, 0);
    EXPECT_NE(results[0].error.find("timed out"), std::string::npos) << results[0].error;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(log.Contains("failed"));
    // Waits a little longer and drains again, so that a second callback for the same request would
    // show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.Drain();
    EXPECT_EQ(results.size(), 1u) << "exactly one callback";
}

TEST_F(CurlLimits, AnAnswerPastTheCapIsAbortedWithAClearError) {
    // Streams a body without end (at least 10 MB) until the client hangs up.
    RawServer server([](int s, const std::atomic<bool>& stop) {
        char request[4096];
        (void)::recv(s, request, sizeof(request), 0);
        // The header gives no Content-Length, so the size is not announced and the client can
        // notice the cap only while the body arrives.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
        (void)::send(s, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string chunk(64 * 1024, 'x');
        // Ends when the client hangs up and send fails. MSG_NOSIGNAL turns a broken connection
        // into that error; without it SIGPIPE could kill the test process.
        while (!stop && ::send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    CurlHttpClient::Options options;
    // 1024 * 1024 is the 1048576 that the error text must name.
    options.maxBodyBytes = 1024 * 1024;
    // Shorter than the 10 s of DrainUntil, so a cap that did not work would show as a different
    // error and not as a missing callback.
    options.timeoutMs = 8000;
    CurlHttpClient http(queue, options);
    http.Post(Form(server.Url()), Collect());
    ASSERT_TRUE(DrainUntil(1));
    EXPECT_EQ(results[0].status, 0);
    // The status line said 200 and part of the body had come, but an aborted answer reports status
    // 0 and hands over none of it.
    EXPECT_TRUE(results[0].body.empty());
    EXPECT_NE(results[0].error.find("answer larger than 1048576 bytes"), std::string::npos) << results[0].error;

    // The default cap holds a 10 MB stream as well.
    CurlHttpClient defaults(queue);
    defaults.Post(Form(server.Url()), Collect());
    ASSERT_TRUE(DrainUntil(2));
    EXPECT_NE(results[1].error.find("answer larger than"), std::string::npos) << results[1].error;
}

TEST_F(CurlLimits, GarbageInsteadOfHttpFailsOnceAndTheClientGoesOn) {
    RawServer server([](int s, const std::atomic<bool>&) {
        char request[4096];
        (void)::recv(s, request, sizeof(request), 0);
        const std::string junk = "\x01\x02 not http at all \xff\xfe\r\n\r\nmore";
        (void)::send(s, junk.data(), junk.size(), MSG_NOSIGNAL);
    });
    CurlHttpClient::Options options;
    options.timeoutMs = 2000;
    CurlHttpClient http(queue, options);
    http.Post(Form(server.Url()), Collect());
    // Posted without waiting for the first, so each of the two bad answers has to produce its own
    // callback.
    http.Post(Form(server.Url()), Collect());
    ASSERT_TRUE(DrainUntil(2));
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 0) << r.error;
        EXPECT_FALSE(r.error.empty());
    }
}

TEST_F(CurlLimits, TheProbeNeverBlocksAndFollowsTheServer) {
    auto server = std::make_unique<RawServer>([](int s, const std::atomic<bool>&) {
        char request[4096];
        (void)::recv(s, request, sizeof(request), 0);
        const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::send(s, answer.data(), answer.size(), MSG_NOSIGNAL);
    });
    const std::string url = server->Url();
    CurlHttpClient::Options options;
    options.timeoutMs = 1000;
    CurlHttpClient http(queue, options);
    // The probe's clock stays at 0 for the whole test, so the second check comes from Refresh()
    // and not from time going by.
    double now = 0.0;
    platform::ReachabilityProbe probe(http, [&] { return now; }, {url, 2.0});
    // A check is under way as soon as the probe is built. Its result arrives through the queue,
    // which is why the loops below keep draining.
    EXPECT_TRUE(probe.Checking());
    // One deadline serves both waits, so together they take 10 s at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (probe.Checking() && std::chrono::steady_clock::now() < end) queue.Drain();
    EXPECT_TRUE(probe.IsReachable()) << "any HTTP status counts";
    server.reset();  // the server is gone: the next check finds nothing
    probe.Refresh();
    while (probe.Checking() && std::chrono::steady_clock::now() < end) queue.Drain();
    EXPECT_FALSE(probe.IsReachable());
}

}  // namespace
