#pragma once

#include <chrono>
#include <string>

// A plain TCP connection to the server on loopback, for tests that must send what no
// well-behaved client sends: bytes one at a time, heads that never end, huge chunked
// bodies. It can bind to any 127.x.y.z source address, so one test can be many clients.
class RawConnection {
public:
    struct Response {
        int status = 0;          // 0 when no complete answer came
        std::string head;
        std::string body;
        bool closed = false;     // the server closed (or reset) the connection
    };

    // Connects to 127.0.0.1:port from `source` (a loopback address).
    RawConnection(int port, const std::string& source = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool Connected() const { return fd_ >= 0; }

    // Sends all of `bytes`; false when the server closed the connection meanwhile.
    bool Send(const std::string& bytes);

    // Reads one answer (head, and a body of its Content-Length) within `wait`.
    [[nodiscard]] Response Read(std::chrono::milliseconds wait);

    // True when the server closes the connection within `wait` (data before it is dropped).
    [[nodiscard]] bool ClosedWithin(std::chrono::milliseconds wait);

private:
    int fd_ = -1;
    std::string buffered_;
};
