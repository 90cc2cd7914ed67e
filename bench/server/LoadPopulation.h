#pragma once

#include <cstdint>
#include <string>

// The players a load run puts into the running tournament, derived from (count, seed)
// alone so that the seeder and the driver agree without sharing a file: distinct
// positive non-sequential userIds, a best score and when it was reached.
class LoadPopulation {
public:
    LoadPopulation(std::int32_t count, std::uint32_t seed);

    [[nodiscard]] std::int32_t Size() const { return count_; }

    // Player i's userId, for 0 <= i < Size(): distinct, in 1 .. 2^31 - 1.
    [[nodiscard]] std::int32_t UserId(std::int32_t i) const;

    // Player i's seeded best score in hundredths of a second (1 to 31 minutes).
    [[nodiscard]] std::int32_t SeedScore(std::int32_t i) const;

    // How long before the seeding moment player i reached the seeded score, in ms.
    [[nodiscard]] std::int64_t SeedAgeMs(std::int32_t i) const;

    // Player i's device id (the join key).
    [[nodiscard]] std::string DeviceId(std::int32_t i) const;

private:
    [[nodiscard]] std::uint64_t Mix(std::int32_t i, std::uint64_t salt) const;

    std::int32_t count_;
    std::uint32_t seed_;
    std::uint64_t multiplier_;
};
