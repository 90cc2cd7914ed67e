/*
 * Speaks HTTP over a bare loopback socket, so that a test controls every byte sent and sees when
 * the server hangs up. Send writes the bytes as given, and Read takes one answer at a time out of
 * buffered_, leaving what follows for the next call. Both waiting methods measure against a fixed
 * deadline, so data arriving in small pieces does not extend the wait.
 */
#include "support/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

RawConnection::RawConnection(int port, const std::string& source) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in local{};
    // The local port stays 0, so the system picks a free one; only the source address is chosen.
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd_);
        // Connected() tests fd_, so a failed bind or connect leaves the object unconnected and the
        // destructor with nothing to close.
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a
        // SIGPIPE that would end the test process.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

RawConnection::Response RawConnection::Read(std::chrono::milliseconds wait) {
    Response response;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    for (;;) {
        // The head is parsed once; headEnd then stays set while further rounds collect the body.
        if (headEnd == std::string::npos) {
            headEnd = buffered_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                response.head = buffered_.substr(0, headEnd);
                // The status starts after the 9 characters of "HTTP/1.1 ". Likewise the length
                // starts 16 characters after the header's beginning, and without that header the
                // body counts as empty.
                if (response.head.rfind("HTTP/1.1 ", 0) == 0) response.status = std::atoi(response.head.c_str() + 9);
                const auto at = response.head.find("Content-Length: ");
                bodyLength = at == std::string::npos ? 0 : std::strtoul(response.head.c_str() + at + 16, nullptr, 10);
                // An interim "100 Continue" is skipped.
                if (response.status == 100) {
                    buffered_.erase(0, headEnd + 4);
                    headEnd = std::string::npos;
                    response = Response{};
                    continue;
                }
            }
        }
        // With headEnd at 100 and a body of 20, the answer is complete at 100 + 4 + 20 = 124
        // bytes; anything beyond belongs to the next answer.
        if (headEnd != std::string::npos && buffered_.size() >= headEnd + 4 + bodyLength) {
            response.body = buffered_.substr(headEnd + 4, bodyLength);
            buffered_.erase(0, headEnd + 4 + bodyLength);
            return response;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The head may already be filled in, so callers tell an incomplete answer by status 0.
            response.status = 0;
            return response;
        }
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            response.closed = true;
            if (headEnd == std::string::npos || buffered_.size() < headEnd + 4 + bodyLength) response.status = 0;
            return response;
        }
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        // 0 is an orderly close and a negative value an error such as a reset; both count as
        // closed.
        if (n <= 0) return true;
    }
}
