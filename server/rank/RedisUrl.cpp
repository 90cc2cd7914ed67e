/*
 * Cuts a Redis address into its parts and writes it back with the password masked. Parse peels the
 * text in a fixed order, scheme, credentials, database, then host and port, and each step works on
 * what the one before left. A part that is left out keeps the struct's default, except the host,
 * which is required. The first bad part ends the parse with its reason in the error text.
 */
#include "rank/RedisUrl.h"

#include <charconv>

namespace {

bool ReadNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty()) return false;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

}  // namespace

std::optional<RedisUrl> RedisUrl::Parse(const std::string& text, std::string& error) {
    constexpr std::string_view scheme = "redis://";
    if (text.rfind(scheme, 0) != 0) {
        error = "must start with redis:// (redis://HOST:PORT[/DB])";
        return std::nullopt;
    }
    RedisUrl url;
    std::string rest = text.substr(scheme.size());
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        const auto colon = credentials.find(':');
        url.password = colon == std::string::npos ? credentials : credentials.substr(colon + 1);
    }
    std::string authority = rest;
    if (const auto slash = rest.find('/'); slash != std::string::npos) {
        authority = rest.substr(0, slash);
        const std::string db = rest.substr(slash + 1);
        // A bare slash with nothing after it keeps database 0, whereas an empty port, as in "h:",
        // is refused.
        if (!db.empty() && !ReadNumber(db, 0, 1 << 20, url.database)) {
            error = "the database after \"/\" must be a number";
            return std::nullopt;
        }
    }
    const auto colon = authority.rfind(':');
    url.host = colon == std::string::npos ? authority : authority.substr(0, colon);
    if (colon != std::string::npos && !ReadNumber(authority.substr(colon + 1), 1, 65535, url.port)) {
        error = "the port must be a number from 1 to 65535";
        return std::nullopt;
    }
    if (url.host.empty()) {
        error = "names no host";
        return std::nullopt;
    }
    return url;
}

std::string RedisUrl::Describe() const {
    return "redis://" + std::string(password.empty() ? "" : ":***@") + host + ":" + std::to_string(port) +
           "/" + std::to_string(database);
}
