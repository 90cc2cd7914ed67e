#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "http/HttpMessage.h"

// Reads one HTTP/1.1 request at a time from the bytes of a connection, enforcing the
// limits while it reads: the head's size and header count, the body's size (declared by
// Content-Length, or counted while a chunked body is decoded). Nothing beyond a limit is
// kept. A request it cannot accept ends in Refused with the HTTP status to answer; the
// connection must then close, because the rest of its bytes cannot be framed.
// Byte ranges are refused (this server never answers partial content), as are
// Transfer-Encoding other than chunked and a body framed two ways at once.
class RequestReader {
public:
    struct Limits {
        std::size_t maxHeadBytes = 8192;  // request line and headers, with their line ends
        std::size_t maxHeaders = 64;
        std::size_t maxBodyBytes = 16384;
    };

    enum class State { Head, Body, Complete, Refused };

    explicit RequestReader(Limits limits) : limits_(limits) {}

    // Takes bytes from `data` and returns how many it used; it stops at the end of a
    // request (the rest belongs to the next one) and after a refusal.
    std::size_t Feed(std::string_view data);

    [[nodiscard]] State GetState() const { return state_; }
    // True once any byte of the current request has arrived.
    [[nodiscard]] bool Started() const { return started_; }
    // True when the client waits for "100 Continue" before sending the body; cleared by
    // ContinueSent().
    [[nodiscard]] bool WantsContinue() const { return wantsContinue_; }
    void ContinueSent() { wantsContinue_ = false; }

    [[nodiscard]] int RefusalStatus() const { return refusalStatus_; }
    [[nodiscard]] const std::string& RefusalReason() const { return refusalReason_; }
    // What is known of a refused or unfinished request (method and path, for the log).
    [[nodiscard]] const HttpRequest& Partial() const { return request_; }

    // The complete request; the reader starts on the next one.
    [[nodiscard]] HttpRequest Take();

private:
    enum class BodyMode { Length, ChunkSize, ChunkData, ChunkDataEnd, Trailer };

    std::size_t FeedHead(std::string_view data);
    std::size_t FeedBody(std::string_view data);
    bool ParseHead();
    bool ParseRequestLine(std::string_view line);
    bool ReadFraming();
    void Refuse(int status, std::string reason);

    Limits limits_;
    State state_ = State::Head;
    bool started_ = false;
    bool wantsContinue_ = false;
    std::string head_;
    std::string line_;  // a chunk-size or trailer line being read
    HttpRequest request_;
    BodyMode mode_ = BodyMode::Length;
    std::size_t remaining_ = 0;  // body or chunk bytes still to come
    std::size_t trailerBytes_ = 0;
    int refusalStatus_ = 0;
    std::string refusalReason_;
};
