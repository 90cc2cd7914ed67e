#include "http/ClientAddress.h"

#include <arpa/inet.h>
#include <httplib.h>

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

std::string ClientAddress(const httplib::Request& request, const std::vector<std::string>& trusted) {
    if (trusted.empty() || std::find(trusted.begin(), trusted.end(), request.remote_addr) == trusted.end()) {
        return request.remote_addr;
    }
    const auto count = request.get_header_value_count("X-Forwarded-For");
    if (count == 0) return request.remote_addr;
    // The balancer appends the peer it saw; with several header lines the last one is its.
    const std::string header = request.get_header_value("X-Forwarded-For", count - 1);
    const auto comma = header.rfind(',');
    const std::string last = Trim(comma == std::string::npos ? header : header.substr(comma + 1));
    return IsAddress(last) ? last : request.remote_addr;
}
