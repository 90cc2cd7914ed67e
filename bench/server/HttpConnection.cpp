/*
 * Speaks just enough blocking HTTP/1.1 over one TCP socket to send a request and read its answer.
 * Post and Get build the request text and hand it to Exchange, which connects when no socket is
 * open and lets TryOnce send and parse. The receive buffer belongs to the current socket: Close
 * drops both together, so leftover bytes of an old connection are not parsed as an answer on a new
 * one.
 */
#include "HttpConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // tolower is defined only for unsigned char values and EOF; a plain char above 0x7F could
        // arrive as a negative number.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

HttpConnection::HttpConnection(std::string host, int port) : host_(std::move(host)), port_(port) {}

HttpConnection::~HttpConnection() { Close(); }

// Can be called repeatedly: fd_ goes back to -1, so the destructor does not close a descriptor
// twice.
void HttpConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

bool HttpConnection::Connect() {
    Close();
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are candidates; the loop below takes the first one that
    // connects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(port_);
    if (::getaddrinfo(host_.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        error_ = "cannot resolve " + host_;
        return false;
    }
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            // Without TCP_NODELAY a small segment may be held back until earlier data is
            // acknowledged, which would show up as server latency.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    // Close() set fd_ to -1 at the start, so a negative value here means that no address
    // connected.
    if (fd_ < 0) {
        error_ = "cannot connect to " + host_ + ":" + port + ": " + std::strerror(errno);
        return false;
    }
    ++connects_;
    return true;
}

bool HttpConnection::Post(const std::string& path, const std::string& formBody, Response& out) {
    std::string request;
    request.reserve(path.size() + formBody.size() + 160);
    request += "POST " + path + " HTTP/1.1\r\nHost: " + host_ +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(formBody.size()) + "\r\n\r\n";
    request += formBody;
    return Exchange(request, out);
}

bool HttpConnection::Get(const std::string& path, Response& out) {
    return Exchange("GET " + path + " HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n", out);
}

bool HttpConnection::Exchange(const std::string& request, Response& out) {
    // The second attempt starts with Connect, because Close() below has reset fd_.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fd_ < 0 && !Connect()) return false;
        bool nothingBack = false;
        if (TryOnce(request, out, nothingBack)) return true;
        Close();
        // A kept-alive connection the server closed meanwhile gives no byte back; any
        // other failure is the server's answer to this request and is not repeated.
        if (!nothingBack) return false;
    }
    return false;
}

bool HttpConnection::TryOnce(const std::string& request, Response& out, bool& nothingBack) {
    nothingBack = false;
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process. send may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            error_ = std::string("send: ") + std::strerror(errno);
            nothingBack = true;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    auto fill = [&]() -> bool {
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) {
            nothingBack = buffer_.empty();
            error_ =
                buffer_.empty() ? "connection closed before the answer" : "connection closed in the headers";
            return false;
        }
    }
    const std::string_view head(buffer_.data(), headerEnd);
    // Twelve characters cover "HTTP/1.1 200", so the three status digits at offset 9 are present.
    if (!StartsWithNoCase(head, "HTTP/1.") || head.size() < 12) {
        error_ = "not an HTTP answer";
        return false;
    }
    out.status = std::atoi(std::string(head.substr(9, 3)).c_str());
    std::size_t length = 0;
    bool close = false;
    // pos stands on the CRLF before each header line. head stops short of the blank line, so the
    // last header has no CRLF after it and runs to the end.
    for (std::size_t pos = head.find("\r\n"); pos != std::string_view::npos;) {
        const std::size_t next = head.find("\r\n", pos + 2);
        const std::string_view line =
            head.substr(pos + 2, next == std::string_view::npos ? next : next - pos - 2);
        if (StartsWithNoCase(line, "content-length:")) {
            // 15 is the length of "content-length:", and strtoull skips the space after it.
            // Without this header length stays 0 and the body comes out empty.
            length =
                static_cast<std::size_t>(std::strtoull(std::string(line.substr(15)).c_str(), nullptr, 10));
        } else if (StartsWithNoCase(line, "connection:") && line.find("close") != std::string_view::npos) {
            close = true;
        } else if (StartsWithNoCase(line, "transfer-encoding:")) {
            error_ = "chunked answers are not supported";
            return false;
        }
        pos = next;
    }
    const std::size_t bodyStart = headerEnd + 4;
    // With headerEnd at 80 and a length of 20, the body starts at 84 and the buffer must hold 104
    // bytes.
    while (buffer_.size() < bodyStart + length) {
        if (!fill()) {
            error_ = "connection closed in the body";
            return false;
        }
    }
    out.body.assign(buffer_, bodyStart, length);
    buffer_.erase(0, bodyStart + length);
    // Must follow the copy into out.body, since Close() clears the buffer. The next Exchange then
    // reconnects.
    if (close) Close();
    return true;
}
