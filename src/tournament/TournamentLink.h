#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tournament/TournamentAnswer.h"

// Where the tournament screens and popups send their requests: the score server's base
// address and the reachability test, set by start-up (or a test) and cleared by a world
// teardown. Send posts through QeWWW and hands the parsed answer (absent: no answer)
// to `done` exactly once on the main thread.
class TournamentLink {
public:
    static constexpr std::string_view kDefaultServerUrl = "http://127.0.0.1:8080";

    static void Configure(std::string serverUrl, std::function<bool()> reachable = {});
    [[nodiscard]] static const std::string& ServerUrl();
    // True unless a reachability test was set and says no.
    [[nodiscard]] static bool IsNetworkReachable();

    static void Send(std::string_view path, const nlohmann::ordered_json& fields,
                     std::function<void(const tournament::TournamentAnswer&)> done);
};
