/*
 * Serves HTTP over non-blocking sockets: one epoll thread does the socket work while a worker pool
 * computes the answers. Bytes pass through OnReadable and Consume into the connection's reader; a
 * complete request goes through Dispatch to a worker, whose serialized answer comes back through
 * completions_ and an eventfd to TakeCompletions, Send and AfterAnswer. Connections belong to the
 * loop thread, so a worker holds just an id and hands its result over through a locked list. Call
 * Listen, then Start, then Stop. Handlers may destroy the connection they were given, so a caller
 * that goes on must look it up by id first.
 */
#include "http/EventServer.h"

#include "http/AddressKey.h"
#include "http/ProxyHeader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spdlog/spdlog.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// The listener and the eventfd share the id space of the connections in epoll's user data, so
// nextId_ must stay clear of 0 and 1.
constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
constexpr std::size_t kReadChunk = 16384;
// Four full chunks of 16384 bytes make one turn. Epoll is level-triggered here, so input left in
// the socket is reported again by the next epoll_wait.
constexpr std::size_t kReadPerTurn = 65536;  // fairness between busy connections
constexpr std::int64_t kDrainMs = 1000;       // a closing connection's unread input is drained this long
// Also the longest sleep in epoll_wait, so a deadline may be acted on roughly this much late.
constexpr std::int64_t kSweepMs = 50;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string PeerAddress(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        // A dual-stack listener shows an IPv4 client as a mapped IPv6 address. Bytes 12 to 15 hold
        // the IPv4 part; writing it in plain form lets it match trustedProxies and be counted as
        // IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        }
    }
    return text;
}

}  // namespace

// State of one client socket, owned by connections_ and touched by the loop thread alone. The
// phase goes Reading, Working, Writing and back to Reading, or on to Draining before the close; a
// refusal skips Working.
struct EventServer::Connection {
    Connection(std::uint64_t id_, int fd_, std::string address_, std::string key_, RequestReader::Limits limits)
        : id(id_), fd(fd_), address(std::move(address_)), key(std::move(key_)), reader(limits) {}
    std::uint64_t id;
    int fd;
    std::string address;
    // Stays as set at accept even when a PROXY line replaces `address`, because Close must lower
    // the same count that AcceptAll raised.
    std::string key;  // what the per-address cap counts under (IPv6: the /64)
    RequestReader reader;
    std::string pending;  // bytes that arrived after the request being served
    std::string out;
    std::size_t sent = 0;
    Phase phase = Phase::Reading;
    bool closeAfter = false;
    // `watched` and `events` mirror what epoll holds for the descriptor, which lets Watch choose
    // between ADD, MOD and DEL.
    bool watched = false;
    std::uint32_t events = 0;
    bool expectProxy = false;  // from a trusted balancer, nothing read yet: may start with a PROXY line
    bool proxied = false;      // `address` is the client a balancer's PROXY line named
    std::string proxyHead;     // the start of the connection while it may be a PROXY line
    // While false, MakeRoom may close the connection and a timeout closes it silently; once true,
    // a timeout while reading is answered with 408.
    bool started = false;     // the current request's first byte has arrived
    bool headDone = false;
    // NowMs() time at which Sweep acts on the connection; 0 means no limit, as while a worker has
    // the request.
    std::int64_t deadline = 0;
    std::int64_t idleSince = 0;
};

EventServer::EventServer(const HttpSettings& settings, std::size_t workers, Hooks hooks)
    : settings_(settings), hooks_(std::move(hooks)), workers_(workers) {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) throw std::runtime_error("cannot create the event loop");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeId;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
}

EventServer::~EventServer() {
    // Must come before the closes: the loop and the workers still use these descriptors, and a
    // closed number could be reused for an unrelated file.
    Stop();
    for (auto& [id, c] : connections_) ::close(c->fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
}

RequestReader::Limits EventServer::ReaderLimits() const {
    return RequestReader::Limits{static_cast<std::size_t>(settings_.maxHeaderBytes),
                                 static_cast<std::size_t>(settings_.maxHeaders),
                                 static_cast<std::size_t>(settings_.maxBodyBytes)};
}

// Binds the first address found for `host` that works and returns the bound port; throws with the
// last failure when none does. Call it before Start, since the loop thread uses listenFd_ without
// a lock.
int EventServer::Listen(const std::string& host, int port) {
    listenAddress_ = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
        throw std::runtime_error("cannot listen on " + listenAddress_ + ": " + gai_strerror(error));
    }
    std::string why = "no address";
    for (addrinfo* at = found; at != nullptr && listenFd_ < 0; at = at->ai_next) {
        const int fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // SO_REUSEADDR only lets a restarted server bind over connections in TIME_WAIT;
        // without SO_REUSEPORT a second listener on the port is refused by the kernel.
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, at->ai_addr, at->ai_addrlen) != 0 || listen(fd, settings_.listenBacklog) != 0) {
            why = errno == EADDRINUSE ? "the address is already in use (is another server running on it?)"
                                      : std::strerror(errno);
            ::close(fd);
            continue;
        }
        listenFd_ = fd;
    }
    freeaddrinfo(found);
    if (listenFd_ < 0) throw std::runtime_error("cannot listen on " + listenAddress_ + ": " + why);
    // With port 0 the kernel chooses a free port, so the real number is read back from the socket.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    const int boundPort = bound.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenId;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
    return boundPort;
}

void EventServer::Start() {
    loop_ = std::thread([this] { Loop(); });
}

// The loop is joined before the workers are stopped, so requests under way can still finish and
// have their answers sent during the grace period. Later calls do nothing, and a concurrent one
// waits for the first.
void EventServer::Stop() {
    std::call_once(stopOnce_, [this] {
        stopping_ = true;
        const std::uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        if (loop_.joinable()) loop_.join();
        workers_.Stop();
    });
}

void EventServer::Watch(Connection& c, std::uint32_t events) {
    if (c.watched && c.events == events) return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = c.id;
    // An empty mask has to remove the descriptor: epoll reports EPOLLHUP and EPOLLERR even when
    // they were not asked for, and a hung-up client would keep waking the loop while its request
    // is being worked on.
    if (events == 0) {
        if (c.watched) epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
        c.watched = false;
    } else {
        epoll_ctl(epollFd_, c.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &event);
        c.watched = true;
    }
    c.events = events;
}

// Destroys the connection, so references to it dangle after this returns. An unknown id is
// ignored.
void EventServer::Close(std::uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& c = *found->second;
    if (c.watched) epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    // Entries that reach zero are erased, otherwise the map would keep one for every address ever
    // seen.
    if (auto count = perAddress_.find(c.key); count != perAddress_.end() && --count->second <= 0) {
        perAddress_.erase(count);
    }
    connections_.erase(found);
    --counters_.open;
}

void EventServer::Loop() {
    std::vector<epoll_event> events(512);
    std::int64_t nextSweep = NowMs() + kSweepMs;
    std::int64_t stopDeadline = 0;
    bool listenClosed = false;
    for (;;) {
        const int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), static_cast<int>(kSweepMs));
        const std::int64_t now = NowMs();
        for (int i = 0; i < n; ++i) {
            const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
            const std::uint32_t flags = events[static_cast<std::size_t>(i)].events;
            if (id == kListenId) {
                if (!stopping_) AcceptAll(now);
                continue;
            }
            if (id == kWakeId) {
                // The eventfd is read before the list is taken. In the other order, a completion
                // added in between would have its wake-up swallowed by the read and would wait for
                // some later one.
                std::uint64_t value = 0;
                (void)!read(wakeFd_, &value, sizeof value);
                TakeCompletions(now);
                continue;
            }
            // An earlier event of the same batch may have closed this connection. Looking it up by
            // id rather than by descriptor or pointer makes the stale event harmless, even if the
            // descriptor number is already in use again.
            const auto found = connections_.find(id);
            if (found == connections_.end()) continue;
            Connection& c = *found->second;
            if (c.phase == Phase::Writing && (flags & EPOLLOUT)) {
                TryWrite(c, now);
            } else if ((c.phase == Phase::Reading || c.phase == Phase::Draining) && (flags & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
                OnReadable(c, now);
            } else if (flags & (EPOLLHUP | EPOLLERR)) {
                Close(id);
            }
        }
        if (now >= nextSweep) {
            Sweep(now);
            nextSweep = now + kSweepMs;
        }
        // On the first pass after Stop the listener goes and the grace period starts. Each pass
        // then closes the connections in Reading, half-received requests included, and in
        // Draining; those in Working or Writing keep the loop alive until they finish or
        // stopDeadline passes.
        if (stopping_) {
            if (!listenClosed) {
                listenClosed = true;
                epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                ::close(listenFd_);
                listenFd_ = -1;
                stopDeadline = now + settings_.stopGraceMs;
                spdlog::info("stopping: {} connections open, waiting up to {} ms for requests under way",
                             connections_.size(), settings_.stopGraceMs);
            }
            // Connections with no request under way go at once.
            std::vector<std::uint64_t> idle;
            for (const auto& [cid, c] : connections_) {
                if (c->phase == Phase::Reading || c->phase == Phase::Draining) idle.push_back(cid);
            }
            for (const auto cid : idle) Close(cid);
            if (connections_.empty() || now >= stopDeadline) break;
        }
    }
    // Connections that outlasted the grace period are cut off here. A worker that finishes later
    // just adds a completion that is not sent.
    std::vector<std::uint64_t> rest;
    for (const auto& [cid, c] : connections_) rest.push_back(cid);
    for (const auto cid : rest) Close(cid);
}

// Closes one idle connection and returns true, or returns false when each one has a request begun
// or an answer pending. Scans the whole table, so its cost grows with the number of connections.
bool EventServer::MakeRoom() {
    // The connection idle the longest gives way: its client reconnects when it needs to.
    Connection* oldest = nullptr;
    for (auto& [id, c] : connections_) {
        if (c->phase == Phase::Reading && !c->started && (oldest == nullptr || c->idleSince < oldest->idleSince)) {
            oldest = c.get();
        }
    }
    if (oldest == nullptr) return false;
    ++counters_.closedIdle;
    Close(oldest->id);
    return true;
}

void EventServer::NoteCapRefusal(const std::string& address, bool perAddress, std::int64_t now) {
    ++(perAddress ? counters_.refusedPerAddress : counters_.refusedFull);
    ++capRefusedSinceLog_;
    capLastAddress_ = address;
    // Limits the warning to one per second while counting the refusals in between. After a line at
    // 5000 ms, refusals at 5200 and 5900 are silent, and one at 6100 logs a count of 3.
    if (now < capLogAt_) return;
    spdlog::warn("connections refused: {} in the last second ({}; last from {}); per-address cap {}, total cap {}",
                 capRefusedSinceLog_, perAddress ? "address at its cap" : "server full", capLastAddress_,
                 settings_.maxConnectionsPerAddress, settings_.maxConnections);
    capRefusedSinceLog_ = 0;
    capLogAt_ = now + 1000;
}

void EventServer::AcceptAll(std::int64_t now) {
    // Bounds one turn so that a flood of new clients can't starve the open ones; clients still in
    // the backlog are reported again by the next epoll_wait.
    for (int round = 0; round < 256; ++round) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: make room, or stop accepting until the next sweep.
                if (!MakeRoom()) {
                    spdlog::warn("out of file descriptors with {} connections open; accepting paused",
                                 connections_.size());
                    // The waiting client stays in the backlog, so a listener left in epoll would
                    // be reported at once again and again, spinning the loop. Sweep adds it back.
                    epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                    acceptPaused_ = true;
                    return;
                }
                continue;
            }
            return;  // EAGAIN or a connection that went away before it was taken
        }
        ++counters_.accepted;
        std::string peer = PeerAddress(address);
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Answers before a Connection exists, so there is nothing to undo in the table or the
        // counts. The send does not wait: a client that can't take the bytes at once loses the
        // answer rather than holding up the loop.
        auto quickRefusal = [&](int status, const char* reason, bool perAddress) {
            NoteCapRefusal(peer, perAddress, now);
            const std::string bytes = hooks_.refuse(HttpRequest{}, status, reason).Serialize(false);
            (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
        };
        // A trusted balancer carries many clients on its connections: it is not capped.
        const bool balancer = std::find(settings_.trustedProxies.begin(), settings_.trustedProxies.end(), peer) !=
                              settings_.trustedProxies.end();
        const std::string key = AddressKey(peer);
        if (settings_.maxConnectionsPerAddress > 0 && !balancer) {
            const auto count = perAddress_.find(key);
            // With a cap of 2, the third connection finds a count of 2 and is refused.
            if (count != perAddress_.end() && count->second >= settings_.maxConnectionsPerAddress) {
                quickRefusal(429, "too many connections from this address", true);
                continue;
            }
        }
        // At the total cap an idle connection is traded for the new one, so the table does not
        // grow past the cap; 503 is left for when no connection is idle.
        if (static_cast<std::int32_t>(connections_.size()) >= settings_.maxConnections && !MakeRoom()) {
            quickRefusal(503, "the server has no room for another connection", false);
            continue;
        }
        const std::uint64_t id = nextId_++;
        auto connection = std::make_unique<Connection>(id, fd, peer, key, ReaderLimits());
        connection->idleSince = now;
        connection->deadline = now + settings_.idleTimeoutMs;
        connection->expectProxy = balancer;
        Connection& c = *connection;
        connections_.emplace(id, std::move(connection));
        // Balancers are counted too, though not capped, because Close lowers the count for every
        // connection.
        ++perAddress_[key];
        ++counters_.open;
        Watch(c, EPOLLIN | EPOLLRDHUP);
    }
}

void EventServer::OnReadable(Connection& c, std::int64_t now) {
    char buffer[kReadChunk];
    const std::uint64_t id = c.id;  // `c` is gone once a refusal has closed it
    std::size_t total = 0;
    while (total < kReadPerTurn) {
        const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Close(c.id);  // the client went away (or reset)
            return;
        }
        if (got < 0) return;
        total += static_cast<std::size_t>(got);
        if (c.phase == Phase::Draining) continue;  // unread input of a closing connection
        Consume(c, std::string_view(buffer, static_cast<std::size_t>(got)), now);
        // The lookup has to come first: `c` may be read only if the connection still exists.
        // Leaving Reading ends the turn, as further input must wait until the current request is
        // answered.
        if (connections_.find(id) == connections_.end() || c.phase != Phase::Reading) return;
    }
}

// Gathers bytes until the parser can decide, since the line may arrive in pieces. Meanwhile the
// idle deadline set at accept still runs, so a balancer that stops halfway is closed by Sweep.
void EventServer::TakeProxyHeader(Connection& c, std::string_view data, std::int64_t now) {
    c.proxyHead.append(data);
    const ProxyHeader::Result header = ProxyHeader::Parse(c.proxyHead);
    if (header.state == ProxyHeader::State::NeedMore) return;
    if (header.state == ProxyHeader::State::Invalid) {
        spdlog::warn("connection from balancer {} dropped: its PROXY line is not valid", c.address);
        Close(c.id);
        return;
    }
    // Cleared before the call to Consume below, which would otherwise come straight back here.
    c.expectProxy = false;
    if (header.state == ProxyHeader::State::Done && !header.source.empty()) {
        c.address = header.source;
        c.proxied = true;
    }
    std::string rest = std::move(c.proxyHead);
    c.proxyHead = std::string();
    // Just the header's own bytes are dropped: if it used 50 of 200 bytes, the other 150 are the
    // start of the first request. When there was no PROXY line, everything gathered is passed on
    // as HTTP.
    if (header.state == ProxyHeader::State::Done) rest.erase(0, header.used);
    if (!rest.empty()) Consume(c, rest, now);
}

void EventServer::Consume(Connection& c, std::string_view data, std::int64_t now) {
    // A balancer in TCP mode names the client in a PROXY line before the first request.
    if (c.expectProxy) {
        TakeProxyHeader(c, data, now);
        return;
    }
    const std::size_t used = c.reader.Feed(data);
    // The reader may stop before the end of the data, as when a client sends its next request
    // early. The remainder is kept for AfterAnswer to feed in once this request is answered.
    if (used < data.size()) c.pending.append(data.substr(used));
    if (!c.started && c.reader.Started()) {
        c.started = true;
        // Set once, at the first byte, and not moved by later ones, so sending a head one byte at
        // a time does not extend the limit. The body gets its own fixed limit below when the head
        // is complete.
        c.deadline = now + settings_.headerTimeoutMs;
    }
    const auto state = c.reader.GetState();
    if (!c.headDone && (state == RequestReader::State::Body || state == RequestReader::State::Complete)) {
        c.headDone = true;
        c.deadline = now + settings_.bodyTimeoutMs;
    }
    if (c.reader.WantsContinue()) {
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        c.reader.ContinueSent();
    }
    if (state == RequestReader::State::Complete) {
        Dispatch(c);
    } else if (state == RequestReader::State::Refused) {
        ++counters_.refusedRequests;
        Refuse(c, c.reader.RefusalStatus(), c.reader.RefusalReason(), now);
    }
}

// Hands the request to a worker. The job captures the id, not the connection, which may be closed
// before the answer is ready.
void EventServer::Dispatch(Connection& c) {
    c.phase = Phase::Working;
    c.deadline = 0;
    // Stops reading until the answer is out, so a client that keeps sending fills its socket
    // buffer and not this process's memory.
    Watch(c, 0);
    auto request = std::make_shared<HttpRequest>(c.reader.Take());
    request->remoteAddr = c.address;
    request->proxied = c.proxied;
    const std::uint64_t id = c.id;
    workers_.Post([this, id, request] {
        HttpResponse response;
        try {
            response = hooks_.handle(*request);
        } catch (const std::exception& error) {
            spdlog::error("request {} failed: {}", request->path, error.what());
            response.status = 500;
            response.body = R"({"result_packet":{"status":50,"message":"internal error"}})";
        }
        const bool keepAlive = request->keepAlive && !response.close && !stopping_;
        Completion done{id, response.Serialize(keepAlive), !keepAlive};
        bool wake = false;
        {
            std::lock_guard lock(completionsMutex_);
            // One wake-up is enough for a whole batch: TakeCompletions empties the list in one
            // swap, so just the worker that finds it empty has to write to the eventfd.
            wake = completions_.empty();
            completions_.push_back(std::move(done));
        }
        if (wake) {
            const std::uint64_t one = 1;
            (void)!write(wakeFd_, &one, sizeof one);
        }
    });
}

void EventServer::TakeCompletions(std::int64_t now) {
    std::vector<Completion> done;
    {
        std::lock_guard lock(completionsMutex_);
        done.swap(completions_);
    }
    for (auto& completion : done) {
        const auto found = connections_.find(completion.id);
        if (found == connections_.end()) continue;
        Send(*found->second, std::move(completion.bytes), completion.close, now);
    }
}

void EventServer::Refuse(Connection& c, int status, const std::string& reason, std::int64_t now) {
    HttpRequest partial = c.reader.Partial();
    partial.remoteAddr = c.address;
    partial.proxied = c.proxied;
    const HttpResponse answer = hooks_.refuse(partial, status, reason);
    // Closes after the answer because the input was abandoned partway and there is no known point
    // where a next request would begin.
    Send(c, answer.Serialize(false), true, now);
}

void EventServer::Send(Connection& c, std::string bytes, bool close, std::int64_t now) {
    c.out = std::move(bytes);
    c.sent = 0;
    c.closeAfter = close;
    c.phase = Phase::Writing;
    // Covers the whole answer and is not extended as bytes go out, so a client that reads very
    // slowly is still cut off.
    c.deadline = now + settings_.writeTimeoutMs;
    TryWrite(c, now);
}

// Sends what the socket takes and resumes on EPOLLOUT from c.sent: if 60000 of 100000 bytes went
// out, the next call offers the last 40000. Trying at once spares short answers a trip through
// epoll. The connection may be gone on return.
void EventServer::TryWrite(Connection& c, std::int64_t now) {
    while (c.sent < c.out.size()) {
        const ssize_t wrote = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (wrote < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Watch(c, EPOLLOUT);
                return;
            }
            if (errno == EINTR) continue;
            Close(c.id);
            return;
        }
        c.sent += static_cast<std::size_t>(wrote);
    }
    AfterAnswer(c, now);
}

void EventServer::AfterAnswer(Connection& c, std::int64_t now) {
    c.out.clear();
    c.out.shrink_to_fit();
    if (c.closeAfter || stopping_) {
        // Half-close and drain what the client still sends, so its unread input does
        // not turn the close into a reset that could destroy the answer in flight.
        shutdown(c.fd, SHUT_WR);
        c.phase = Phase::Draining;
        c.pending.clear();
        c.deadline = now + kDrainMs;
        Watch(c, EPOLLIN | EPOLLRDHUP);
        return;
    }
    // The per-request state is reset before pending input is consumed, so that an early next
    // request gets its own deadlines.
    c.phase = Phase::Reading;
    c.started = false;
    c.headDone = false;
    c.idleSince = now;
    c.deadline = now + settings_.idleTimeoutMs;
    Watch(c, EPOLLIN | EPOLLRDHUP);
    if (!c.pending.empty()) {
        std::string pending;
        // Moved to a local string because Consume reads from it while possibly appending a further
        // remainder to c.pending.
        pending.swap(c.pending);
        Consume(c, pending, now);
    }
}

void EventServer::Sweep(std::int64_t now) {
    if (acceptPaused_ && listenFd_ >= 0 && !stopping_) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenId;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
        acceptPaused_ = false;
    }
    // Ids are collected first, since Refuse and Close can erase from connections_ and would
    // invalidate the iteration.
    std::vector<std::uint64_t> expired;
    for (const auto& [id, c] : connections_) {
        if (c->deadline != 0 && now >= c->deadline) expired.push_back(id);
    }
    for (const auto id : expired) {
        const auto found = connections_.find(id);
        if (found == connections_.end()) continue;
        Connection& c = *found->second;
        // Just a request that has begun gets a 408. An idle connection is closed without a word,
        // as are one whose answer could not be written in time and one whose drain period is over.
        if (c.phase == Phase::Reading && c.started) {
            ++counters_.timedOut;
            Refuse(c, 408, c.headDone ? "body not received in time" : "request head not received in time", now);
        } else {
            if (c.phase == Phase::Reading) ++counters_.closedIdle;
            if (c.phase == Phase::Writing) ++counters_.timedOut;
            Close(id);
        }
    }
}
