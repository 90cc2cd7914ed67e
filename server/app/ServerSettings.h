#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

// Everything an operator can set. Defaults are the values below; a JSON settings file
// overrides any subset (same member names), and command-line options override the file.
struct ServerSettings {
    std::string listen = "127.0.0.1:8080";   // host:port
    std::string db = "sqlite:quillmere.db";  // sqlite:PATH or postgresql://...

    // Tournaments.
    std::int32_t tournamentSeconds = 86400;  // length of one tournament
    std::int32_t levelMin = 1;               // shipped levels the rounds may use
    std::int32_t levelMax = 2300;
    // Per-round difficulty bands [first, last] of level numbers, one per round (five).
    std::vector<std::pair<std::int32_t, std::int32_t>> roundBands = {
        {1, 460}, {461, 920}, {921, 1380}, {1381, 1840}, {1841, 2300}};
    std::int32_t refreshTime = 60;  // "refresh_time" sent at join, seconds
    std::int32_t leaderboardPageSize = 50;
    std::int32_t rewardRanks = 3;  // ranks 1..N of an ended tournament get a reward

    // Score checks (hundredths of a second).
    std::int32_t scoreFloorPerRound = 100;  // fastest believable round
    std::int32_t scoreSlackSeconds = 10;    // clock slack for the time-since-join check
    std::int32_t graceSeconds = 600;        // scores accepted this long after the end

    // Abuse limits.
    double rateLimitPerSecond = 20.0;  // sustained requests per client address
    double rateLimitBurst = 60.0;
    std::int32_t maxBodyBytes = 16384;

    // Runtime.
    std::int32_t httpThreads = 256;     // one per open connection (keep-alive pins one)
    std::int32_t dbReaders = 8;         // read sessions
    std::int32_t dbWriters = 0;         // write sessions; 0 = 1 on SQLite, 8 on PostgreSQL
    std::int32_t writeBatchMax = 512;   // jobs per group commit
    std::int32_t rebuildBatch = 50000;  // rows per batch when rebuilding ranks at start
    std::int32_t adminPollMs = 1000;    // how often admin changes are picked up
    std::string logLevel = "info";      // trace, debug, info, warn, error, off
    bool accessLog = true;

    // Remote-config values served at GET /remote_config.
    nlohmann::ordered_json remoteConfig = DefaultRemoteConfig();

    [[nodiscard]] static nlohmann::ordered_json DefaultRemoteConfig();

    // Overrides the members present in `file` (a JSON object). Throws std::runtime_error
    // naming the member when one has the wrong type or is unknown.
    void Merge(const nlohmann::json& file);

    // Reads and merges a settings file. Throws std::runtime_error with the path.
    void LoadFile(const std::string& path);

    // Problems that make these settings unusable, one line each; empty when sound.
    [[nodiscard]] std::vector<std::string> Problems() const;

    // Every setting as JSON (what --print-settings shows).
    [[nodiscard]] nlohmann::ordered_json ToJson() const;
};
