#include "http/ClientAddress.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

bool IsAddress(const std::string& text) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string ClientAddress(const HttpRequest& request, const std::vector<std::string>& trusted) {
    // The balancer already named the client; what the client sent says nothing more.
    if (request.proxied) return request.remoteAddr;
    if (trusted.empty() || std::find(trusted.begin(), trusted.end(), request.remoteAddr) == trusted.end()) {
        return request.remoteAddr;
    }
    // The balancer appends the peer it saw; with several header lines the last one is its.
    const std::string* header = nullptr;
    for (const auto& h : request.headers) {
        if (EqualsNoCase(h.name, "X-Forwarded-For")) header = &h.value;
    }
    if (header == nullptr) return request.remoteAddr;
    const auto comma = header->rfind(',');
    const std::string last = Trim(comma == std::string::npos ? *header : header->substr(comma + 1));
    return IsAddress(last) ? last : request.remoteAddr;
}
