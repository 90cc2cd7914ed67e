#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tournament/TournamentAnswer.h"

// How the tournament screens and popups reach the score server: the base address and
// the reachability check are the ones start-up gives TournamentClient (--server, the
// probe, the native bridge). Send posts through QeWWW and hands the parsed answer
// (not accepted when there was none) to `done` exactly once, on the main thread.
class TournamentLink {
public:
    [[nodiscard]] static std::string ServerUrl();
    [[nodiscard]] static bool IsNetworkReachable();

    static void Send(std::string_view path, const nlohmann::ordered_json& fields,
                     std::function<void(const tournament::TournamentAnswer&)> done);
};
