/*
 * Packs a score and the time it was reached into one integer below 2^53, and splits it again from
 * either of two text forms. Encode bounds both parts, and its result is what Row prints as digits.
 * Decode and FromRow undo it with the same shift and mask, then add originMs_ back, so a value
 * must be read with the origin it was encoded with.
 */
#include "rank/RankScoreCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::optional<std::int64_t> RankScoreCodec::Encode(std::int32_t score, std::int64_t reachedAt) const {
    const std::int64_t offset = reachedAt - originMs_;
    if (score <= 0 || score >= kScoreLimit || offset < 0 || offset >= kOffsetLimit) return std::nullopt;
    // The offset is below 2^28, so the sum never carries into the score bits: score 2 at offset 5
    // gives 2 * 268435456 + 5 = 536870917.
    return (std::int64_t{score} << kOffsetBits) + offset;
}

std::optional<RankEntry> RankScoreCodec::Decode(std::int32_t userId, std::string_view scoreText) const {
    const std::string text(scoreText);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The negated comparison also rejects NaN. The 2^53 bound keeps the cast below defined and the
    // score under kScoreLimit.
    if (end == text.c_str() || *end != '\0' || !(value >= 0) || value >= 9007199254740992.0 ||
        std::floor(value) != value) {
        return std::nullopt;
    }
    const auto encoded = static_cast<std::int64_t>(value);
    const auto score = static_cast<std::int32_t>(encoded >> kOffsetBits);
    if (score <= 0) return std::nullopt;
    return RankEntry{userId, score, originMs_ + (encoded & (kOffsetLimit - 1))};
}

std::string RankScoreCodec::Member(std::int32_t userId) {
    char text[16];
    std::snprintf(text, sizeof text, "%010d", userId);
    return text;
}

std::optional<std::int32_t> RankScoreCodec::UserOf(std::string_view member) {
    if (member.size() != 10) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : member) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Ten digits reach 9999999999, past int32, hence the 64-bit accumulator.
    if (value <= 0 || value > 2147483647) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string RankScoreCodec::Row(std::int64_t encoded, std::int32_t userId) {
    char text[40];
    std::snprintf(text, sizeof text, "%016lld%010d", static_cast<long long>(encoded), userId);
    return text;
}

std::optional<RankEntry> RankScoreCodec::FromRow(std::string_view row) const {
    if (row.size() != kRowSize) return std::nullopt;
    const auto userId = UserOf(row.substr(16));
    if (!userId) return std::nullopt;
    std::int64_t encoded = 0;
    for (const char c : row.substr(0, 16)) {
        if (c < '0' || c > '9') return std::nullopt;
        encoded = encoded * 10 + (c - '0');
    }
    const auto score = encoded >> kOffsetBits;
    // Sixteen digits can exceed 2^53: all nines would give score 37252902, above the limit of
    // 33554432.
    if (score <= 0 || score >= kScoreLimit) return std::nullopt;
    return RankEntry{*userId, static_cast<std::int32_t>(score), originMs_ + (encoded & (kOffsetLimit - 1))};
}
