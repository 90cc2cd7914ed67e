#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/http/HttpClient.h"

namespace tournament {

// Called once per request on the main thread: the body of a delivered answer, or
// absent when the request failed.
using PostCallback = std::function<void(std::optional<std::string>)>;

// The score-server transport: a request object goes out as one form field "params"
// holding Base64 of its compact JSON text; nothing else is added. The answer is
// delivered for HTTP 200 to 299 and 304, absent in every other outcome; no retries.
class WireClient {
public:
    // The longest Base64 text that still goes URL-encoded; longer goes multipart.
    static constexpr std::size_t kUrlEncodedMaxLength = 256;
    static constexpr const char* kFieldName = "params";

    // `http` must outlive the client.
    explicit WireClient(platform::HttpClient& http) : http_(http) {}

    // Returns at once; `callback` (may be empty) runs later on the main thread, once.
    void SendPost(const std::string& url, const nlohmann::ordered_json& fields, PostCallback callback);

    // The form POST that SendPost sends for `fields`.
    [[nodiscard]] static platform::HttpFormPost BuildPost(const std::string& url,
                                                          const nlohmann::ordered_json& fields);
    // Compact JSON text of `fields`, members in insertion order; invalid UTF-8 in a
    // text is replaced by U+FFFD rather than failing.
    [[nodiscard]] static std::string PrintCompact(const nlohmann::ordered_json& fields);
    // True for the HTTP statuses whose body is handed to the caller.
    [[nodiscard]] static bool Delivers(long status) {
        return (status >= 200 && status <= 299) || status == 304;
    }

private:
    platform::HttpClient& http_;
};

}  // namespace tournament
