#pragma once

#include <cstdint>
#include <string>

// Unpredictable identifiers from the kernel's CSPRNG (getrandom). Player and reward ids
// are the only keys a client holds, so they must not be guessable or sequential.
class RandomIds {
public:
    // A uniformly drawn id in 1..INT32_MAX.
    [[nodiscard]] static std::int32_t NextId();

    // A uniformly drawn number in first..last (inclusive).
    [[nodiscard]] static std::int32_t Between(std::int32_t first, std::int32_t last);

    // A placeholder nickname: "G*" followed by eight random digits.
    [[nodiscard]] static std::string PlaceholderName();
};
