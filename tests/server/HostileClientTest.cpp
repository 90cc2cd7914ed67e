// Clients that attack the connection layer: slow heads, idle keep-alive connections,
// many connections from one address, byte ranges, endless chunked bodies, huge heads,
// control bytes for the log, and a stop while attackers hold connections. Every client
// is on loopback, bounded in number and stopped by the test itself.
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/RawConnection.h"
#include "support/TestServer.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Attacks a server running inside the test process over raw sockets, which can send bytes and
// pauses that a proper HTTP client would not. The fixture supplies a database, a clock and
// settings with short deadlines; a test adjusts those settings, starts a server on them, opens its
// connections and then checks the status it reads or that the connection closes. Clients bind to
// different loopback addresses so that limits and trust tied to an address can be told apart.
// Tests that check the access log let the server go out of scope before they read the file.
constexpr std::int64_t kStart = 1'800'000'000'000;

class HostileClientTest : public testing::Test {
protected:
    ServerSettings Settings() {
        // Deadlines of 1.5 s are short enough for a test to wait out. The cap of 0 lifts the limit
        // per address, since some tests open 100 or 200 connections from one source; the test of
        // the cap sets its own.
        ServerSettings settings = TestSettings(db_.Url());
        settings.headerTimeoutMs = 1500;
        settings.bodyTimeoutMs = 1500;
        settings.idleTimeoutMs = 1500;
        settings.maxConnectionsPerAddress = 0;
        return settings;
    }
    TestDatabase db_{TestDatabase::Kind::Sqlite};
    // No test here moves this clock, yet connection deadlines are expected to pass, so those must
    // run on real time.
    ManualClock clock_{kStart};
};

// Sends one more header byte on every connection each 100 ms until told to stop
// (at most `limit`), as a slow-header attacker does.
class Dripper {
public:
    // Borrows the vector, so a Dripper must be declared after it and is then destroyed, and its
    // thread joined, before the connections go away.
    Dripper(std::vector<std::unique_ptr<RawConnection>>& connections, std::chrono::milliseconds limit)
        : thread_([&connections, limit, this] {
              const auto end = std::chrono::steady_clock::now() + limit;
              while (!stop_ && std::chrono::steady_clock::now() < end) {
                  // A byte each 100 ms never leaves a connection silent for 1.5 s, so only a
                  // deadline on the whole head can end it. Send results are ignored because the
                  // server closes connections while the loop runs.
                  for (auto& c : connections) (void)c->Send("a");
                  std::this_thread::sleep_for(100ms);
              }
          }) {}
    ~Dripper() {
        // Set before the join; otherwise the destructor would wait until the limit had run out.
        stop_ = true;
        thread_.join();
    }

private:
    // Must stay above thread_: members are initialised in declaration order, and the thread reads
    // this flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// With an empty `first` the connections are opened and stay silent, which makes them idle;
// otherwise each begins with that text, usually an unfinished head.
std::vector<std::unique_ptr<RawConnection>> Open(int port, int count, const std::string& source,
                                                 const std::string& first = "") {
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < count; ++i) {
        auto c = std::make_unique<RawConnection>(port, source);
        if (!first.empty()) (void)c->Send(first);
        connections.push_back(std::move(c));
    }
    return connections;
}

TEST_F(HostileClientTest, SlowAndIdleConnectionsHoldNoThreadAndAreClosedAtTheirDeadlines) {
    ServerSettings settings = Settings();
    // 400 connections are held against 4 workers. If a held connection kept a worker, the ordinary
    // joins below would run into their 2 s read timeout.
    settings.httpThreads = 4;  // far fewer workers than attacking connections
    TestServer server(settings, clock_);
    auto slow = Open(server.Port(), 200, "127.0.0.2", "POST /tournament/join_tournament HTTP/1.1\r\nX-Slow: ");
    auto idle = Open(server.Port(), 200, "127.0.0.3");
    Dripper drip(slow, 6s);
    // Gives the server time to take the held connections before the ordinary client arrives.
    std::this_thread::sleep_for(200ms);

    httplib::Client normal("127.0.0.1", server.Port());
    normal.set_read_timeout(2, 0);
    for (int i = 0; i < 5; ++i) {
        const auto reply = wire::Post(normal, "join_tournament", wire::JoinFields("normal-" + std::to_string(i)));
        EXPECT_EQ(reply.Status(), 0) << reply.error;
    }

    // Slow heads get 408 at the header deadline; idle connections are closed.
    int timedOut = 0;
    // The reads run one after another but the deadlines run side by side, so after the first wait
    // the remaining answers are already there or nearly so.
    for (auto& c : slow) timedOut += c->Read(4s).status == 408 ? 1 : 0;
    EXPECT_EQ(timedOut, 200);
    int closed = 0;
    for (auto& c : idle) closed += c->ClosedWithin(3s) ? 1 : 0;
    EXPECT_EQ(closed, 200);
}

TEST_F(HostileClientTest, ConnectionsPerAddressAreCapped) {
    ServerSettings settings = Settings();
    settings.maxConnectionsPerAddress = 4;
    TestServer server(settings, clock_);
    auto held = Open(server.Port(), 4, "127.0.0.5");
    // The four held connections must have been counted before the fifth arrives.
    std::this_thread::sleep_for(100ms);
    RawConnection fifth(server.Port(), "127.0.0.5");
    const auto refused = fifth.Read(2s);
    // The server may close right after refusing, so either sign is accepted, but the body with
    // status 30 must have arrived in both cases.
    EXPECT_TRUE(refused.status == 429 || refused.closed) << refused.head;
    EXPECT_NE(refused.body.find("\"status\":30"), std::string::npos) << refused.body;

    // Another address is served; a held connection still works.
    RawConnection other(server.Port(), "127.0.0.6");
    ASSERT_TRUE(other.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(other.Read(2s).status, 200);
    ASSERT_TRUE(held[0]->Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(held[0]->Read(2s).status, 200);
}

TEST_F(HostileClientTest, StopEndsWithinTheGraceWhileAttackersHoldConnections) {
    ServerSettings settings = Settings();
    // At 60 s neither deadline can free a connection during the test, so only the stop itself can
    // end them.
    settings.headerTimeoutMs = 60000;  // the attackers would outlast the stop
    settings.idleTimeoutMs = 60000;
    settings.stopGraceMs = 500;
    auto server = std::make_unique<TestServer>(settings, clock_);
    auto slow = Open(server->Port(), 100, "127.0.0.7", "GET /healthz HTTP/1.1\r\nX-Slow: ");
    auto idle = Open(server->Port(), 100, "127.0.0.8");
    Dripper drip(slow, 8s);
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    // Destroying the server includes the stop, so its duration is what is measured: 500 ms of
    // grace, with slack up to 3 s. The dripper keeps sending meanwhile.
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    for (auto& c : idle) EXPECT_TRUE(c->ClosedWithin(1s));
}

TEST_F(HostileClientTest, ByteRangesAreRefused) {
    TestServer server(Settings(), clock_);
    std::string ranges = "bytes=0-0";
    // Adds 1500 × 4 = 6000 bytes to the header, which must stay under the head limit; beyond it
    // the answer would be 431 and the ranges would never be looked at.
    for (int i = 0; i < 1500; ++i) ranges += ",0-1";  // as many as fit the head limit
    RawConnection c(server.Port());
    ASSERT_TRUE(c.Send("GET /remote_config HTTP/1.1\r\nHost: t\r\nRange: " + ranges + "\r\n\r\n"));
    const auto answer = c.Read(2s);
    EXPECT_EQ(answer.status, 416);
    // A small body shows that no answer was assembled from the 1501 ranges.
    EXPECT_LT(answer.body.size(), 512u);
}

TEST_F(HostileClientTest, ChunkedBodiesAreRefusedAtTheLimitWhileRead) {
    TestServer server(Settings(), clock_);
    // One chunk declared far over the limit, and small chunks that add up past it.
    RawConnection huge(server.Port());
    // The chunk size is hexadecimal: 6400000 is 104857600 bytes, of which only 65536 are sent. An
    // answer within 2 s therefore has to come from the declared size or the bytes so far, not from
    // the whole chunk.
    ASSERT_TRUE(huge.Send("POST /tournament/join_tournament HTTP/1.1\r\nHost: t\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n6400000\r\n" +
                          std::string(65536, 'A')));
    EXPECT_EQ(huge.Read(2s).status, 413);
    RawConnection many(server.Port());
    ASSERT_TRUE(many.Send("POST /tournament/join_tournament HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
    std::string chunks;
    // 400 in hexadecimal is 1024, so 16 chunks reach 16384 exactly and the 17th goes over. No
    // closing chunk is sent, so the refusal must come while the body is still being read.
    for (int i = 0; i < 20; ++i) chunks += "400\r\n" + std::string(1024, 'A') + "\r\n";
    (void)many.Send(chunks);
    const auto answer = many.Read(2s);
    EXPECT_EQ(answer.status, 413);
    EXPECT_NE(answer.body.find("\"status\":31"), std::string::npos) << answer.body;

    // A small chunked body is read and served.
    const std::string params = "params=" + wire::Params(wire::JoinFields("chunked"));
    std::ostringstream hex;
    // Chunk sizes are written in hexadecimal: a body of 300 bytes is announced as 12c.
    hex << std::hex << params.size();
    RawConnection fine(server.Port());
    ASSERT_TRUE(fine.Send("POST /tournament/join_tournament HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n\r\n" +
                          hex.str() + "\r\n" + params + "\r\n0\r\n\r\n"));
    const auto served = fine.Read(2s);
    EXPECT_EQ(served.status, 200) << served.body;
}

TEST_F(HostileClientTest, HeadsBeyondTheLimitsAreRefused) {
    TestServer server(Settings(), clock_);
    std::string manyHeaders = "GET /healthz HTTP/1.1\r\n";
    // About 109 KB of short headers, far over in number and in size.
    for (int i = 0; i < 10000; ++i) manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
    RawConnection many(server.Port());
    (void)many.Send(manyHeaders + "\r\n");
    EXPECT_EQ(many.Read(2s).status, 431);
    RawConnection longOne(server.Port());
    (void)longOne.Send("GET /healthz HTTP/1.1\r\nX-Long: " + std::string(20000, 'v') + "\r\n\r\n");
    // Here a single header of 20000 bytes is refused, so the size counts even when the number of
    // headers is small.
    EXPECT_EQ(longOne.Read(2s).status, 431);
    // HEAD is answered like GET, without the body; the connection stays in step.
    const auto head = server.Client().Head("/healthz");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    // Had the HEAD answer carried a body, its bytes would be taken for the start of this answer.
    const auto get = server.Client().Get("/healthz");
    ASSERT_TRUE(get);
    EXPECT_NE(get->body.find("\"ok\""), std::string::npos);
    // Just under the limits is fine.
    std::string fine = "GET /healthz HTTP/1.1\r\n";
    for (int i = 0; i < 60; ++i) fine += "X-" + std::to_string(i) + ": v\r\n";
    RawConnection ok(server.Port());
    ASSERT_TRUE(ok.Send(fine + "\r\n"));
    EXPECT_EQ(ok.Read(2s).status, 200);
}

TEST_F(HostileClientTest, UrlEncodedAndMultipartBodiesShareTheDocumentedLimit) {
    TestServer server(Settings(), clock_);  // maxBodyBytes 16384
    json fields = wire::JoinFields("big-form");
    // Base64 turns 3 bytes into 4, so 9000 become 12000 and the form stays under 16384 in both
    // encodings.
    fields["device_model"] = std::string(9000, 'm');  // about 12 KB of Base64
    for (const auto form : {wire::Form::UrlEncoded, wire::Form::Multipart}) {
        const auto reply = server.Post("join_tournament", fields, form);
        // Only the size limit is tested, so an answer that objects to something else, such as the
        // long model name, would pass.
        EXPECT_NE(reply.http, 413) << reply.body.dump();
        EXPECT_NE(reply.Status(), 31);
    }
    // 13000 bytes become 17336 in Base64, over 16384 before the other fields are added.
    fields["device_model"] = std::string(13000, 'm');  // over 16 KB
    EXPECT_EQ(server.Post("join_tournament", fields).http, 413);
}

TEST_F(HostileClientTest, TheAccessLogEscapesControlBytes) {
    const std::string logFile = db_.Folder() + "/access.log";
    {
        ServerSettings settings = Settings();
        settings.accessLog = true;
        settings.accessLogFile = logFile;
        TestServer server(settings, clock_);
        RawConnection raw(server.Port());
        // A hex escape takes in every hex digit after it, so text following \x01 must not begin
        // with a digit or a letter from a to f.
        ASSERT_TRUE(raw.Send(std::string("GET /x\x1b[2J\rforged\x01line HTTP/1.1\r\nHost: t\r\n\r\n")));
        EXPECT_EQ(raw.Read(2s).status, 400);
        RawConnection quoted(server.Port());
        ASSERT_TRUE(quoted.Send("GET /\"quoted\"\\ HTTP/1.1\r\nHost: t\r\n\r\n"));
        // The quote and the backslash are legal enough to be routed, hence 404, but must be
        // escaped in the log: a bare quote would end the quoted request field, and a bare
        // backslash could pass for an escape.
        EXPECT_EQ(quoted.Read(2s).status, 404);
    }
    std::ifstream in(logFile);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("/x\\x1b[2J\\x0dforged\\x01line"), std::string::npos) << text;
    EXPECT_NE(text.find("/\\x22quoted\\x22\\x5c"), std::string::npos) << text;
    // Two requests, two lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F(HostileClientTest, ASecondServerOnTheSamePortIsRefused) {
    TestServer first(Settings(), clock_);
    // A database of its own leaves the port as the thing the two servers compete for, so the
    // refusal cannot come from a shared database.
    TestDatabase other(TestDatabase::Kind::Sqlite);
    ServerSettings settings = TestSettings(other.Url());
    settings.listen = "127.0.0.1:" + std::to_string(first.Port());
    ServerApp second(settings, clock_);
    try {
        second.Start();
        // FAIL returns from the test, so the check on the first server is made only after a
        // refusal.
        FAIL() << "the second server started on the first one's port";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("already in use"), std::string::npos) << error.what();
    }
    EXPECT_EQ(first.Post("join_tournament", wire::JoinFields("still-first")).Status(), 0);
}

}  // namespace

namespace {

// A file that cannot be opened reads as empty. Checks that a text is absent would then pass, so
// they need the checks for expected entries beside them.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(HostileClientTest, APROXYLineNamesTheClientOnlyOnATrustedBalancersConnection) {
    const std::string logFile = db_.Folder() + "/access.log";
    {
        ServerSettings settings = Settings();
        settings.accessLog = true;
        settings.accessLogFile = logFile;
        // Only connections from this source may open with a PROXY line; the test binds its
        // balancer sockets to it.
        settings.trustedProxies = {"127.0.0.9"};
        TestServer server(settings, clock_);
        // The balancer's line names the client; a forwarded header the client sent is not believed.
        RawConnection balancer(server.Port(), "127.0.0.9");
        ASSERT_TRUE(balancer.Send("PROXY TCP4 203.0.113.7 127.0.0.1 40000 80\r\nGET /one HTTP/1.1\r\nHost: t\r\n"
                                  "X-Forwarded-For: 198.51.100.1\r\n\r\n"));
        // None of the requested paths exists, so 404 means the line was stripped and the request
        // parsed; who sent it is checked in the log.
        EXPECT_EQ(balancer.Read(2s).status, 404);
        // Later requests on that connection are the same client's; a second PROXY line is not one.
        ASSERT_TRUE(balancer.Send("GET /two HTTP/1.1\r\nHost: t\r\n\r\n"));
        EXPECT_EQ(balancer.Read(2s).status, 404);
        // Sent in pieces, as a TCP stream may deliver it.
        RawConnection split(server.Port(), "127.0.0.9");
        // Cut inside the source port: "4" now and "0000" after the pause make 40000. The server
        // has to keep the partial line until its end arrives.
        ASSERT_TRUE(split.Send("PROXY TCP6 2001:db8::5 2001:db8::1 4"));
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(split.Send("0000 80\r\nGET /three HTTP/1.1\r\nHost: t\r\n\r\n"));
        EXPECT_EQ(split.Read(2s).status, 404);
        // A balancer's connection without a PROXY line is plain HTTP (its forwarded header holds).
        RawConnection plain(server.Port(), "127.0.0.9");
        ASSERT_TRUE(plain.Send("GET /four HTTP/1.1\r\nHost: t\r\nX-Forwarded-For: 198.51.100.4\r\n\r\n"));
        EXPECT_EQ(plain.Read(2s).status, 404);
        // A broken line from the balancer ends the connection.
        RawConnection broken(server.Port(), "127.0.0.9");
        ASSERT_TRUE(broken.Send("PROXY TCP4 not-an-address 127.0.0.1 1 2\r\nGET /five HTTP/1.1\r\n\r\n"));
        // No answer is awaited, and the log check below confirms that the request behind the
        // broken line was not served.
        EXPECT_TRUE(broken.ClosedWithin(2s));
        // Anyone else's PROXY line is not read as one: the request is malformed.
        RawConnection outsider(server.Port(), "127.0.0.1");
        ASSERT_TRUE(outsider.Send("PROXY TCP4 203.0.113.8 127.0.0.1 40000 80\r\nGET /six HTTP/1.1\r\nHost: t\r\n\r\n"));
        // Without trust the PROXY text is taken as the request line itself and fails to parse, so
        // the address it claims must not reach the log.
        EXPECT_EQ(outsider.Read(2s).status, 400);
    }
    const std::string text = ReadAll(logFile);
    EXPECT_NE(text.find("access 203.0.113.7 \"GET /one\""), std::string::npos) << text;
    EXPECT_NE(text.find("access 203.0.113.7 \"GET /two\""), std::string::npos) << text;
    EXPECT_NE(text.find("access 2001:db8::5 \"GET /three\""), std::string::npos) << text;
    EXPECT_NE(text.find("access 198.51.100.4 \"GET /four\""), std::string::npos) << text;
    EXPECT_EQ(text.find("/five"), std::string::npos) << text;
    // This is the header sent behind the balancer's PROXY line. The forwarded address that is
    // accepted ends in another digit, so this search cannot match it by accident.
    EXPECT_EQ(text.find("198.51.100.1"), std::string::npos) << text;
    EXPECT_EQ(text.find("203.0.113.8"), std::string::npos) << text;
}
