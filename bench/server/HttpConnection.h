#pragma once

#include <cstdint>
#include <string>

// One kept-alive HTTP/1.1 connection to the server under test, blocking, for one
// thread. Minimal on purpose: the load generator must cost far less than the server.
// Answers must carry Content-Length (cpp-httplib's do). Reconnects when the server
// closed the connection and counts it.
class HttpConnection {
public:
    struct Response {
        int status = 0;
        std::string body;
    };

    HttpConnection(std::string host, int port);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // POSTs an application/x-www-form-urlencoded body. Returns false with Error() set
    // when no answer could be read (after one reconnect).
    bool Post(const std::string& path, const std::string& formBody, Response& out);

    // GETs a path, same contract.
    bool Get(const std::string& path, Response& out);

    [[nodiscard]] const std::string& Error() const { return error_; }

    // Connections opened so far (1 for a connection kept alive throughout).
    [[nodiscard]] std::int64_t Connects() const { return connects_; }

private:
    bool Exchange(const std::string& request, Response& out);
    bool TryOnce(const std::string& request, Response& out, bool& sentNothingBack);
    bool Connect();
    void Close();

    std::string host_;
    int port_;
    int fd_ = -1;
    std::string buffer_;
    std::string error_;
    std::int64_t connects_ = 0;
};
