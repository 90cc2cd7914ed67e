#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

// What the HTTP layer reads: abuse limits, the access log and the remote-config values.
// The program's settings (app/ServerSettings) hold these among the rest and fill them
// from the settings file; the HTTP layer sees only this part.
struct HttpSettings {
    double rateLimitPerSecond = 20.0;  // sustained requests per client address
    double rateLimitBurst = 60.0;
    std::int32_t maxBodyBytes = 16384;
    bool accessLog = true;

    // Remote-config values served at GET /remote_config.
    nlohmann::ordered_json remoteConfig = DefaultRemoteConfig();

    [[nodiscard]] static nlohmann::ordered_json DefaultRemoteConfig();
};
