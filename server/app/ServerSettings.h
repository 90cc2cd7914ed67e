#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http/HttpSettings.h"
#include "service/TournamentSettings.h"

// Everything an operator can set: the tournament rules' part, the HTTP layer's part and
// the program's own (address, database, runtime). Defaults are the values in each part;
// a JSON settings file overrides any subset (same member names, one flat object), and
// command-line options override the file. Each layer is handed only its own part.
struct ServerSettings : TournamentSettings, HttpSettings {
    std::string listen = "127.0.0.1:8080";   // host:port
    std::string db = "sqlite:quillmere.db";  // sqlite:PATH or postgresql://...

    // Runtime.
    std::int32_t httpThreads = 256;     // workers that run complete requests (not one per connection)
    std::int32_t dbReaders = 8;         // read sessions
    std::int32_t dbWriters = 0;         // write sessions; 0 = 1 on SQLite, 8 on PostgreSQL (16 with Redis ranks)
    std::int32_t writeBatchMax = 512;   // jobs per group commit
    std::int32_t adminPollMs = 1000;    // how often admin changes are picked up
    std::string logLevel = "info";      // trace, debug, info, warn, error, off

    // Where the ranks live: "memory" (in this process; one server per database) or
    // "redis://HOST:PORT[/DB]" (shared; any number of servers on one PostgreSQL).
    std::string ranks = "memory";
    std::string ranksPrefix = "quillmere:";  // every Redis key the server makes starts so
    std::int32_t ranksWaitSeconds = 0;       // wait this long for Redis at start (0: exit)
    // Read replicas of that Redis ("redis://HOST:PORT[/DB]" each): rank and page reads go
    // to one that is caught up, everything else to `ranks`.
    std::vector<std::string> ranksReplicas;

    [[nodiscard]] bool RanksInRedis() const { return ranks != "memory"; }

    // Overrides the members present in `file` (a JSON object). Throws std::runtime_error
    // naming the member when one has the wrong type or is unknown.
    void Merge(const nlohmann::json& file);

    // Reads and merges a settings file. Throws std::runtime_error with the path.
    void LoadFile(const std::string& path);

    // Problems that make these settings unusable, one line each; empty when sound.
    [[nodiscard]] std::vector<std::string> Problems() const;

    // Every setting as JSON (what --print-settings shows), with the passwords in the
    // database and Redis addresses masked.
    [[nodiscard]] nlohmann::ordered_json ToJson() const;
};
