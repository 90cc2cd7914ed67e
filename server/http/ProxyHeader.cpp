/*
 * Decides from a connection's first bytes whether they hold a complete line naming the client's
 * address. The signature is compared first, then the line end is looked for, and only a complete
 * line is split and checked. Nothing is kept between calls, so after NeedMore the caller passes
 * the same bytes again with the new ones appended.
 */
#include "http/ProxyHeader.h"

#include <arpa/inet.h>

#include <charconv>
#include <vector>

namespace {

constexpr std::string_view kSignature = "PROXY ";

// Splits at each single space, so a doubled or trailing space gives an empty word, which makes a
// TCP4 or TCP6 line invalid in Parse.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at <= line.size()) {
        const std::size_t space = line.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        words.push_back(line.substr(at, end - at));
        if (space == std::string_view::npos) break;
        at = space + 1;
    }
    return words;
}

bool IsAddress(std::string_view text, int family) {
    // inet_pton needs a terminated string, hence the copy; an IPv6 address in text has at most 45
    // characters.
    if (text.empty() || text.size() >= 46) return false;
    const std::string copy(text);
    unsigned char buffer[16];
    return inet_pton(family, copy.c_str(), buffer) == 1;
}

bool IsPort(std::string_view text) {
    // Decimal, no sign or leading zero, 0 to 65535.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= 65535;
}

}  // namespace

ProxyHeader::Result ProxyHeader::Parse(std::string_view data) {
    Result result;
    // Short data is compared as far as it goes: "PRO" ends as NeedMore, "GET" as NotProxy. The
    // signature holds no CR or LF, so a line end found below lies after it and `end -
    // kSignature.size()` cannot wrap.
    const std::size_t prefix = std::min(data.size(), kSignature.size());
    if (data.substr(0, prefix) != kSignature.substr(0, prefix)) {
        result.state = State::NotProxy;
        return result;
    }
    const std::size_t end = data.find("\r\n");
    if (end == std::string_view::npos) {
        result.state = data.size() < kMaxLength ? State::NeedMore : State::Invalid;
        return result;
    }
    result.state = State::Invalid;
    if (end + 2 > kMaxLength) return result;
    const auto words = Words(data.substr(kSignature.size(), end - kSignature.size()));
    if (words.empty()) return result;
    if (words[0] == "UNKNOWN") {
        // The balancer does not know the client (e.g. its own health check): the
        // connection's own peer stands.
        result.state = State::Done;
        result.used = end + 2;
        return result;
    }
    const int family = words[0] == "TCP4" ? AF_INET : words[0] == "TCP6" ? AF_INET6 : -1;
    if (family < 0 || words.size() != 5) return result;
    if (!IsAddress(words[1], family) || !IsAddress(words[2], family) || !IsPort(words[3]) || !IsPort(words[4]))
        return result;
    result.state = State::Done;
    result.used = end + 2;
    result.source = std::string(words[1]);
    return result;
}
