#pragma once

#include <string>
#include <string_view>
#include <vector>

// One HTTP/1.1 request as the connection reader hands it over: the head parsed, the
// body complete (chunked bodies already decoded), the peer's address attached.
struct HttpRequest {
    struct Header {
        std::string name;
        std::string value;
    };

    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // target up to "?"
    int minorVersion = 1;
    std::vector<Header> headers;
    std::string body;
    std::string remoteAddr;
    bool proxied = false;  // remoteAddr is the client a trusted balancer's PROXY line named
    bool keepAlive = true;

    // The first header of that name (case-insensitive), or null.
    [[nodiscard]] const std::string* Find(std::string_view name) const;
};

// One answer. The connection adds Content-Length and Connection.
struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string retryAfter;  // seconds, sent as Retry-After when set
    bool close = false;      // end the connection after this answer
    bool headOnly = false;   // answer to HEAD: the headers of the answer, no body

    // Status line, headers and body, ready to write.
    [[nodiscard]] std::string Serialize(bool keepAlive) const;
};

// ASCII case-insensitive comparison (header names, tokens).
[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);

// The standard reason phrase of a status ("Unknown" for ones this server never sends).
[[nodiscard]] std::string_view ReasonPhrase(int status);
