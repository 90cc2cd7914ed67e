#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Rows of the database, as plain values. Times are milliseconds since the Unix epoch;
// scores hundredths of a second (0 = no result).

struct PlayerRecord {
    std::int32_t userId = 0;
    std::optional<std::string> socialId;
    std::string name;
    std::int32_t avatar = 1;
    std::string country;
    std::int32_t level = 0;
    std::string deviceModel;
    std::string platform;
    std::string deviceOs;
    std::string osVersion;
    std::string language;
    std::string bundleId;
    std::string appVersion;
    bool hidden = false;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

struct TournamentRecord {
    std::int32_t tournamentId = 0;
    std::int64_t startsAt = 0;
    std::int64_t endsAt = 0;
    std::vector<std::int32_t> levels;
    bool closed = false;  // rewards granted; no more scores
};

struct EntryRecord {
    std::int32_t tournamentId = 0;
    std::int32_t userId = 0;
    std::int64_t joinedAt = 0;
    std::int32_t bestScore = 0;
    std::int64_t reachedAt = 0;
};

// An entry with the player's public row data, as the start-up rebuild reads it.
struct StandingRecord {
    EntryRecord entry;
    std::string name;
    std::string country;
    std::int32_t avatar = 1;
    bool hidden = false;
};

struct RewardRecord {
    std::int32_t rewardId = 0;
    std::int32_t userId = 0;
    std::int32_t tournamentId = 0;
    std::int32_t rank = 0;
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> acceptedAt;
};

// One line of the admin change log: "player" or "tournament", and its id.
struct AdminChange {
    std::int64_t changeId = 0;
    std::string kind;
    std::int64_t subject = 0;
};

// A tournament with its counts, for the admin listing.
struct TournamentSummary {
    TournamentRecord tournament;
    std::int64_t entries = 0;
    std::int64_t ranked = 0;
};
