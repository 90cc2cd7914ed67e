#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// What the HTTP layer reads: abuse limits, the access log and the remote-config values.
// The program's settings (app/ServerSettings) hold these among the rest and fill them
// from the settings file; the HTTP layer sees only this part.
struct HttpSettings {
    double rateLimitPerSecond = 20.0;  // sustained requests per client address
    double rateLimitBurst = 60.0;
    std::int32_t maxBodyBytes = 16384;
    bool accessLog = true;
    // Balancers whose X-Forwarded-For header names the client (their own addresses);
    // from anyone else the header is ignored and the peer address counts.
    std::vector<std::string> trustedProxies;

    // Remote-config values served at GET /remote_config.
    nlohmann::ordered_json remoteConfig = DefaultRemoteConfig();

    [[nodiscard]] static nlohmann::ordered_json DefaultRemoteConfig();
};
