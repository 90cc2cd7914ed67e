#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace platform {

// A random 128-bit unique identifier (version-4 layout, as a GUID generator gives).
using Uuid = std::array<std::uint8_t, 16>;

// Source of random numbers and unique identifiers for the game and its tools.
// Implementations are used from one thread at a time.
class Random {
public:
    virtual ~Random() = default;

    // A uniformly random integer in [minInclusive, maxInclusive]; minInclusive when
    // the range is empty.
    [[nodiscard]] virtual int Range(int minInclusive, int maxInclusive) = 0;
    // A uniformly random float in [0, 1).
    [[nodiscard]] virtual float Value() = 0;
    // A fresh random unique identifier.
    [[nodiscard]] virtual Uuid NewUuid() = 0;
};

// Random numbers from a 64-bit Mersenne Twister: seeded from the operating system
// when no seed is given, repeatable for a given seed.
class SeededRandom final : public Random {
public:
    SeededRandom();
    explicit SeededRandom(std::uint64_t seed);
    ~SeededRandom() override;
    SeededRandom(const SeededRandom&) = delete;
    SeededRandom& operator=(const SeededRandom&) = delete;

    [[nodiscard]] int Range(int minInclusive, int maxInclusive) override;
    [[nodiscard]] float Value() override;
    [[nodiscard]] Uuid NewUuid() override;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace platform
