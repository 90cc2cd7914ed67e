/*
 * Computes each player's fields from the index and the seed on demand and stores nothing per
 * player.
 */
#include "LoadPopulation.h"

#include <cstdio>

// Adding an even number to an odd constant keeps the multiplier odd for any seed, which UserId
// relies on.
LoadPopulation::LoadPopulation(std::int32_t count, std::uint32_t seed)
    : count_(count), seed_(seed), multiplier_(0x2545F491ULL + 2ULL * seed) {}

std::int32_t LoadPopulation::UserId(std::int32_t i) const {
    // An odd multiplier is a bijection modulo 2^31, and (i + 1) is never 0 there, so the
    // ids are distinct, positive and scattered.
    const std::uint64_t id = (static_cast<std::uint64_t>(i) + 1) * multiplier_ & 0x7FFFFFFFULL;
    return static_cast<std::int32_t>(id);
}

// The salt gives score (1) and age (2) different inputs for the same player. Unsigned overflow
// wraps, as the mixing needs.
std::uint64_t LoadPopulation::Mix(std::int32_t i, std::uint64_t salt) const {
    std::uint64_t z = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL + seed_ + salt;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::int32_t LoadPopulation::SeedScore(std::int32_t i) const {
    // Ranges from 6000 to 185999.
    return 6000 + static_cast<std::int32_t>(Mix(i, 1) % 180000);
}

std::int64_t LoadPopulation::SeedAgeMs(std::int32_t i) const {
    return static_cast<std::int64_t>(Mix(i, 2) % 3600000);
}

std::string LoadPopulation::DeviceId(std::int32_t i) const {
    char text[32];
    std::snprintf(text, sizeof text, "load%08x%08x", static_cast<unsigned>(seed_), static_cast<unsigned>(i));
    return text;
}
