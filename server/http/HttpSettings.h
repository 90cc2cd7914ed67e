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
    // The access log goes to this file, rotated by size, when set; else into the main log.
    std::string accessLogFile;
    std::int32_t accessLogMaxMegabytes = 100;  // size at which the file is rotated
    std::int32_t accessLogFiles = 5;           // rotated files kept beside it

    // Answers "unknown userId", shared by all addresses. Beyond the budget an address
    // that is answered so is slowed to one request per unknownIdSlowSeconds, for
    // unknownIdPenaltySeconds after its last such answer.
    double unknownIdPerSecond = 20.0;
    double unknownIdBurst = 200.0;
    std::int32_t unknownIdSlowSeconds = 60;
    std::int32_t unknownIdPenaltySeconds = 3600;

    // Connections. Requests are read by an event loop, so open connections cost memory
    // only; a worker thread is taken once a request has fully arrived.
    std::int32_t maxHeaderBytes = 8192;        // request line plus headers
    std::int32_t maxHeaders = 64;
    std::int32_t headerTimeoutMs = 10000;      // from a request's first byte to its blank line
    std::int32_t bodyTimeoutMs = 10000;        // from the end of the head to the end of the body
    std::int32_t idleTimeoutMs = 5000;         // a connection with no request under way
    std::int32_t writeTimeoutMs = 10000;       // for the client to take an answer
    std::int32_t maxConnections = 20000;       // beyond it the longest-idle one is closed
    std::int32_t maxConnectionsPerAddress = 64;  // 0 = no cap (behind a trusted balancer)
    std::int32_t listenBacklog = 4096;         // the kernel caps it at net.core.somaxconn
    std::int32_t stopGraceMs = 5000;           // a stop waits this long for requests under way

    // Remote-config values served at GET /remote_config.
    nlohmann::ordered_json remoteConfig = DefaultRemoteConfig();

    [[nodiscard]] static nlohmann::ordered_json DefaultRemoteConfig();
};
