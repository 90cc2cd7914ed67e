#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rank/RankEntry.h"

// The leaderboard order as one Redis sorted-set entry: the score is
// best * 2^28 + (reachedAt - origin) in milliseconds, a whole number below 2^53 that a
// double holds exactly, so a lower score and then an earlier time rank first; the member
// is the userId as ten digits, so Redis's order among equal scores (by member bytes) is
// the order by userId. Together this is RanksBefore, ties included.
class RankScoreCodec {
public:
    static constexpr int kOffsetBits = 28;
    // reachedAt - origin must be in [0, kOffsetLimit): about 3.1 days.
    static constexpr std::int64_t kOffsetLimit = std::int64_t{1} << kOffsetBits;
    // Scores below this fit (2^25 hundredths of a second: 93 hours).
    static constexpr std::int64_t kScoreLimit = std::int64_t{1} << (53 - kOffsetBits);

    // `originMs` is the tournament's start: every time reached in it lies after.
    explicit RankScoreCodec(std::int64_t originMs) : originMs_(originMs) {}

    // The sorted-set score, or none when the entry lies outside what the encoding holds.
    [[nodiscard]] std::optional<std::int64_t> Encode(std::int32_t score, std::int64_t reachedAt) const;

    // The entry back from a sorted-set score (as Redis prints it); none when the text is
    // not a score this codec makes.
    [[nodiscard]] std::optional<RankEntry> Decode(std::int32_t userId, std::string_view scoreText) const;

    // The member for a userId ("0000012345") and back (none for anything else).
    [[nodiscard]] static std::string Member(std::int32_t userId);
    [[nodiscard]] static std::optional<std::int32_t> UserOf(std::string_view member);

    // The same entry as one text whose byte order is the leaderboard order: the encoded
    // score as sixteen digits, then the member. A sorted set of such rows, all with
    // score 0, pages without Redis printing a score per row. `Row` needs a score that
    // Encode made; `FromRow` gives none for a text it did not make.
    static constexpr std::size_t kRowSize = 26;
    [[nodiscard]] static std::string Row(std::int64_t encoded, std::int32_t userId);
    [[nodiscard]] std::optional<RankEntry> FromRow(std::string_view row) const;

private:
    std::int64_t originMs_;
};
