/*
 * Runs CurlHttpClient against a real HTTP server in the same process. The server echoes a form
 * field, answers with a chosen status or stalls until released, and it notes what the echo
 * requests carried. Tests post forms and then drain the MainThreadQueue, which is where the
 * callbacks run. The server works on its own threads, so what it shares with the test is guarded
 * by a mutex. The cases cover form encoding, failures, time-outs, shutdown and parallel senders,
 * with one callback expected per request that has one.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/CurlHttpClient.h"

namespace {

using platform::CurlHttpClient;
using platform::FormKind;
using platform::HttpFormPost;
using platform::HttpResult;

// What the loopback server saw of one request.
struct Seen {
    std::string path;
    std::string contentType;
    // The server library puts URL-encoded fields into params and multipart parts into files, so
    // these two counts show how the field was sent.
    std::size_t paramCount = 0;
    std::size_t fileCount = 0;
    std::string value;
    bool multipart = false;
};

// An HTTP server on a loopback port in this process, stopped and joined on scope exit.
class LoopbackServer {
public:
    // The handlers and options are set before the server thread starts, so no request can meet a
    // half-configured server.
    LoopbackServer() {
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            Seen seen;
            seen.path = req.path;
            seen.contentType = req.get_header_value("Content-Type");
            seen.multipart = req.is_multipart_form_data();
            seen.paramCount = req.params.size();
            seen.fileCount = req.files.size();
            seen.value =
                seen.multipart ? req.get_file_value("params").content : req.get_param_value("params");
            {
                // Handlers run on worker threads, several at a time, while the test may read the
                // list.
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(seen);
            }
            res.set_content("echo:" + seen.value, "text/plain");
        });
        server_.Post("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // A 304 answer has no body in HTTP, so none is set for it.
            if (res.status != 304) {
                res.set_content("status body", "text/plain");
            }
        });
        server_.Post("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Counts itself, wakes WaitStalled and then sleeps until Release(). The wait gives up
            // the mutex, so other requests can stall at the same time.
            std::unique_lock<std::mutex> lock(mutex_);
            ++stalled_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        // Idle keep-alive connections hold a worker each; leave room for every test's load.
        server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
        // The library listens with a backlog of 5; dozens of connections opened at once
        // then overflow it and the kernel resets some. Listening again enlarges it.
        int listening = -1;
        // The hook runs while bind_to_any_port creates the socket, which is how the constructor
        // gets hold of the descriptor for the second listen. It takes the place of the library's
        // own socket options, so it sets SO_REUSEADDR itself.
        server_.set_socket_options([&listening](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            listening = sock;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (listening >= 0) {
            ::listen(listening, 256);
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The server's stop() has an effect only while the server runs. Without this wait, a
        // server destroyed at once could miss its stop and the join would hang.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Stalled handlers are released first: the listening thread ends only after its workers have
    // finished, so one still waiting would block the join.
    ~LoopbackServer() {
        Release();
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy made under the lock, so the test can read it while handlers go on adding.
    [[nodiscard]] std::vector<Seen> SeenRequests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // Blocks until `count` requests are stalled in the handler (or 10 s pass).
    bool WaitStalled(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Checks the count before it sleeps, so requests that stalled before this call count too.
        // The result is false if the time runs out first.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return stalled_ >= count; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards seen_, stalled_ and released_. Both waits share changed_, so each change wakes all
    // waiters and each one checks its own condition.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    // Counts arrivals and never goes down, so WaitStalled means "have stalled so far", not "are
    // stalled now".
    int stalled_ = 0;
    bool released_ = false;
};

// A loopback port that nothing listens on: bound once by the kernel's choice, then closed.
int UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // Stays 0 if binding or reading the address fails. The zero port in addr is what asks the
    // kernel to choose.
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

struct CurlFixture : ::testing::Test {
    platform::MainThreadQueue queue;
    // Needs no lock, as Collect's callbacks run inside Drain on the test's own thread.
    std::vector<HttpResult> results;

    HttpFormPost Form(const std::string& url, FormKind kind, const std::string& value) {
        return HttpFormPost{url, kind, "params", value};
    }
    platform::HttpCallback Collect() {
        return [this](HttpResult r) { results.push_back(std::move(r)); };
    }
    // Runs the main-thread queue until `count` callbacks have arrived; false after 20 s
    // (real network I/O has to finish, so this waits on it rather than on a timer).
    bool DrainUntil(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (results.size() < count && std::chrono::steady_clock::now() < deadline) {
            queue.Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more drain after the count is reached also delivers what is already queued, so a
        // surplus callback can show up in a later size check.
        queue.Drain();
        return results.size() >= count;
    }
};

TEST_F(CurlFixture, BothFormKindsReachTheServerAsExactlyOneFieldNamedParams) {
    LoopbackServer server;
    CurlHttpClient http(queue);
    // Base64 carries '+', '/' and '=', which the URL-encoded form must escape.
    const std::string value = "eyJhIjoiPj4+Pz8/In0+/+/==";
    http.Post(Form(server.Url("/echo"), FormKind::UrlEncoded, value), Collect());
    http.Post(Form(server.Url("/echo"), FormKind::Multipart, value), Collect());
    ASSERT_TRUE(DrainUntil(2));
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 200) << r.error;
        EXPECT_EQ(r.body, "echo:" + value);
    }
    const auto seen = server.SeenRequests();
    ASSERT_EQ(seen.size(), 2u);
    // The two requests run at the same time and may arrive in either order, so they are told apart
    // by their form kind and not by position.
    const Seen& urlEncoded = seen[0].multipart ? seen[1] : seen[0];
    const Seen& multipart = seen[0].multipart ? seen[0] : seen[1];
    EXPECT_EQ(urlEncoded.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(urlEncoded.paramCount, 1u);
    EXPECT_EQ(urlEncoded.fileCount, 0u);
    EXPECT_EQ(urlEncoded.value, value);
    // rfind with position 0 matches only at the start, which makes this a prefix test; the
    // boundary after it is not fixed.
    EXPECT_EQ(multipart.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << multipart.contentType;
    EXPECT_EQ(multipart.paramCount, 0u);
    EXPECT_EQ(multipart.fileCount, 1u);
    EXPECT_EQ(multipart.value, value);
    EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(CurlFixture, ReportsStatusesAndConnectionFailuresOncePerRequest) {
    LoopbackServer server;
    CurlHttpClient http(queue);
    for (int status : {204, 304, 404, 500}) {
        http.Post(Form(server.Url("/status/" + std::to_string(status)), FormKind::UrlEncoded, "x"),
                  Collect());
    }
    // Nothing answers on this port, so the request fails at connecting and stands for the case
    // without any HTTP status.
    http.Post(Form("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x", FormKind::UrlEncoded, "x"),
              Collect());
    ASSERT_TRUE(DrainUntil(5));
    std::vector<long> statuses;
    for (const auto& r : results) {
        statuses.push_back(r.status);
        if (r.status == 0) {
            EXPECT_FALSE(r.error.empty());
        }
    }
    // Answers come back in any order. Sorted, the failed connection's 0 comes first, followed by
    // the four real statuses.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<long>{0, 204, 304, 404, 500}));
    EXPECT_EQ(results.size(), 5u);
}

TEST_F(CurlFixture, TimeOutCallsBackWithFailure) {
    LoopbackServer server;
    CurlHttpClient http(queue, CurlHttpClient::Options{150});
    // This handler answers only after Release(), which here happens in the server's destructor, so
    // the client has to give up on its own.
    http.Post(Form(server.Url("/stall"), FormKind::UrlEncoded, "x"), Collect());
    ASSERT_TRUE(DrainUntil(1));
    EXPECT_EQ(results[0].status, 0);
    EXPECT_NE(results[0].error.find("timed out"), std::string::npos) << results[0].error;
}

TEST_F(CurlFixture, ShutdownAbortsInFlightRequestsAndLaterPostsFail) {
    LoopbackServer server;
    auto http = std::make_unique<CurlHttpClient>(queue);
    for (int i = 0; i < 3; ++i) {
        http->Post(Form(server.Url("/stall"), FormKind::UrlEncoded, "x"), Collect());
    }
    // Makes sure all three requests have reached the server, so Shutdown() meets requests that are
    // really under way and not just queued.
    ASSERT_TRUE(server.WaitStalled(3));
    EXPECT_EQ(http->InFlight(), 3u);
    http->Shutdown();
    http->Post(Form(server.Url("/echo"), FormKind::UrlEncoded, "after"), Collect());
    // A single drain is enough only because the callbacks of the aborted requests and of the late
    // one are already queued by now: 3 + 1 = 4 results.
    queue.Drain();
    ASSERT_EQ(results.size(), 4u);
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.error.find("shut down"), std::string::npos) << r.error;
    }
    http->Shutdown();  // a second shutdown is harmless
    // Destroying a client that was already shut down must not call anyone back again, so the count
    // stays at 4.
    http.reset();
    queue.Drain();
    EXPECT_EQ(results.size(), 4u);
}

TEST_F(CurlFixture, DestructionWithRequestsInFlightCallsEachBackOnce) {
    LoopbackServer server;
    {
        CurlHttpClient http(queue);
        http.Post(Form(server.Url("/stall"), FormKind::Multipart, "x"), Collect());
        // A request may come without a callback. It is aborted like the other one, so two requests
        // leave just one result.
        http.Post(Form(server.Url("/stall"), FormKind::UrlEncoded, "y"), nullptr);
        ASSERT_TRUE(server.WaitStalled(2));
    }
    // The client is gone by now; its callbacks wait in the queue, which outlives it.
    queue.Drain();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 0);
}

TEST_F(CurlFixture, ManyConcurrentRequestsFromSeveralThreadsEachCallBackOnce) {
    LoopbackServer server;
    CurlHttpClient http(queue);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 10;
    std::vector<std::thread> senders;
    std::mutex resultsMutex;
    std::vector<std::string> bodies;
    std::atomic<int> callbacks{0};
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Different for each request, since i stays below 1000: thread 0 sends 0 to 9 and
                // thread 3 sends 3000 to 3009.
                const std::string value = std::to_string(t * 1000 + i);
                http.Post(
                    Form(server.Url("/echo"), i % 2 == 0 ? FormKind::UrlEncoded : FormKind::Multipart, value),
                    [&](HttpResult r) {
                        ++callbacks;
                        std::lock_guard<std::mutex> lock(resultsMutex);
                        bodies.push_back(r.body);
                    });
            }
        });
    }
    // All 40 posts are made before this thread starts to drain, so the posting itself cannot
    // depend on the queue being emptied.
    for (auto& s : senders) {
        s.join();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (callbacks.load() < kThreads * kPerThread && std::chrono::steady_clock::now() < deadline) {
        queue.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    queue.Drain();
    ASSERT_EQ(callbacks.load(), kThreads * kPerThread);
    std::sort(bodies.begin(), bodies.end());
    // std::unique compares neighbours only, hence the sort. It returns the end just when no two
    // bodies are equal, so an answer delivered twice fails here, as would two failed requests with
    // empty bodies.
    EXPECT_EQ(std::unique(bodies.begin(), bodies.end()), bodies.end())
        << "each request answered exactly once";
    EXPECT_EQ(http.InFlight(), 0u);
}

}  // namespace
