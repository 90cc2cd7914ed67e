#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/http/HttpClient.h"
#include "shell/QeSingleton.h"
#include "tournament/WireClient.h"

// The game's score-server transport, a singleton. SendPost sends a request object as
// Base64 of its compact JSON in one form field "params" through the HTTP client that
// start-up installs, and calls back on the main thread exactly once.
class QeWWW : public QeSingleton<QeWWW> {
public:
    static constexpr std::string_view kClassName = "QeWWW";

    // The client every QeWWW sends through (not owned). Start-up (or a test) sets it
    // before the first send; it must outlive its use, and World teardown forgets it.
    static void UseHttpClient(platform::HttpClient* http);
    [[nodiscard]] static platform::HttpClient* HttpClient();

    // Returns at once. `callback` (may be empty) runs later on the main thread with the
    // body of an answer of HTTP status 200 to 299 or 304, otherwise with absent; also
    // absent, with one log line, when no HTTP client is installed.
    void SendPost(const std::string& url, const nlohmann::ordered_json& fields,
                  tournament::PostCallback callback);
};
