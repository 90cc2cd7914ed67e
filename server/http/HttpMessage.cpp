/*
 * Holds the parts of HTTP messages that need code: header lookup without regard to case, reason
 * phrases, and the writing of a response as one string. Serialize puts the status line, headers
 * and body together in wire order, using ReasonPhrase for the first line.
 */
#include "http/HttpMessage.h"

#include <fmt/format.h>

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only A to Z are folded, so the result does not depend on the locale and other bytes must
        // match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

const std::string* HttpRequest::Find(std::string_view name) const {
    for (const Header& header : headers) {
        // The pointer leads into `headers` and is valid only while that vector and its entry stay
        // unchanged.
        if (EqualsNoCase(header.name, name)) return &header.value;
    }
    return nullptr;
}

std::string_view ReasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

std::string HttpResponse::Serialize(bool keepAlive) const {
    // One allocation of the exact size: the answer is copied once, after its head.
    const fmt::format_int code(status);
    // Taken from the body even when `headOnly` is set, so a HEAD answer announces the length GET
    // would send.
    const fmt::format_int length(body.size());
    const std::string_view reason = ReasonPhrase(status);
    // Each variant also holds the blank line that ends the head, so nothing but the body may
    // follow it.
    const std::string_view connection =
        keepAlive && !close ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    constexpr std::string_view kStatusLine = "HTTP/1.1 ";
    constexpr std::string_view kType = "\r\nContent-Type: ";
    constexpr std::string_view kLength = "\r\nContent-Length: ";
    constexpr std::string_view kRetry = "\r\nRetry-After: ";
    std::string out;
    // The terms mirror the appends below and must change with them: the 1 is the space after the
    // code, the 2 the line break before Connection.
    out.reserve(kStatusLine.size() + code.size() + 1 + reason.size() + kType.size() + contentType.size() +
                kLength.size() + length.size() + (retryAfter.empty() ? 0 : kRetry.size() + retryAfter.size()) +
                2 + connection.size() + (headOnly ? 0 : body.size()));
    out.append(kStatusLine).append(code.data(), code.size()).append(" ").append(reason);
    out.append(kType).append(contentType).append(kLength).append(length.data(), length.size());
    // Each header constant begins with the line break that ends the line before it, so this one
    // can be left out without leaving a gap.
    if (!retryAfter.empty()) out.append(kRetry).append(retryAfter);
    out.append("\r\n").append(connection);
    if (!headOnly) out.append(body);
    return out;
}
