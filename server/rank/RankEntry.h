#pragma once

#include <cstdint>
#include <ostream>

// One player's standing in one tournament: the best score (hundredths of a second,
// lower is better) and the moment it was reached (any monotonic unit, e.g. Unix ms).
struct RankEntry {
    std::int32_t userId = 0;
    std::int32_t score = 0;
    std::int64_t reachedAt = 0;

    bool operator==(const RankEntry&) const = default;
};

// The leaderboard order: lower score first, then the earlier reachedAt, then the
// lower userId, so two different players never share a position.
[[nodiscard]] inline bool RanksBefore(const RankEntry& a, const RankEntry& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.reachedAt != b.reachedAt) return a.reachedAt < b.reachedAt;
    return a.userId < b.userId;
}

// For test failure messages.
inline std::ostream& operator<<(std::ostream& out, const RankEntry& e) {
    return out << "{user " << e.userId << ", score " << e.score << ", at " << e.reachedAt << "}";
}
