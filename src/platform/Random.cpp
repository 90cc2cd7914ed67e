/*
 * Draws integers, floats and version-4 identifiers from one shared generator, so a seeded run
 * repeats only if the same calls come in the same order.
 */
#include "platform/Random.h"

#include <random>

namespace platform {

struct SeededRandom::Engine {
    std::mt19937_64 generator;
};

SeededRandom::SeededRandom() : engine_(std::make_unique<Engine>()) {
    std::random_device device;
    std::seed_seq seq{device(), device(), device(), device()};
    engine_->generator.seed(seq);
}

SeededRandom::SeededRandom(std::uint64_t seed) : engine_(std::make_unique<Engine>()) {
    engine_->generator.seed(seed);
}

// Defaulted here, where Engine is complete, because unique_ptr must see the whole type to delete
// it.
SeededRandom::~SeededRandom() = default;

int SeededRandom::Range(int minInclusive, int maxInclusive) {
    // An empty range draws nothing, so the generator does not advance; the distribution itself
    // requires min <= max.
    if (maxInclusive <= minInclusive) {
        return minInclusive;
    }
    std::uniform_int_distribution<int> dist(minInclusive, maxInclusive);
    return dist(engine_->generator);
}

float SeededRandom::Value() {
    std::uniform_real_distribution<float> dist(0.0F, 1.0F);
    float v = dist(engine_->generator);
    // Float rounding in some standard libraries can yield exactly 1.0; folding it to 0 keeps the
    // range half-open.
    return v < 1.0F ? v : 0.0F;
}

Uuid SeededRandom::NewUuid() {
    Uuid id{};
    for (std::size_t i = 0; i < id.size(); i += 8) {
        std::uint64_t word = engine_->generator();
        for (std::size_t b = 0; b < 8; ++b) {
            id[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);  // version 4
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

}  // namespace platform
