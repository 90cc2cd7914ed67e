/*
 * Turns kernel random bytes into ids, numbers in a range and placeholder names, all drawn through
 * Below.
 */
#include "service/RandomIds.h"

#include <sys/random.h>

#include <stdexcept>

namespace {

std::uint64_t RandomWord() {
    std::uint64_t word = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&word);
    std::size_t got = 0;
    while (got < sizeof(word)) {
        // The call may give fewer bytes than asked, so the loop goes on behind those already
        // filled.
        const ssize_t n = getrandom(bytes + got, sizeof(word) - got, 0);
        if (n < 0) throw std::runtime_error("getrandom failed");
        got += static_cast<std::size_t>(n);
    }
    return word;
}

// Uniform in 0..bound-1 without modulo bias.
std::uint64_t Below(std::uint64_t bound) {
    // The limit is a multiple of the bound, which must not be 0. For 10 it ends in 610, and the
    // six words from there up are drawn again.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    for (;;) {
        const std::uint64_t word = RandomWord();
        if (word < limit) return word % bound;
    }
}

}  // namespace

std::int32_t RandomIds::NextId() { return static_cast<std::int32_t>(1 + Below(INT32_MAX)); }

std::int32_t RandomIds::Between(std::int32_t first, std::int32_t last) {
    // Widened first, as the full int32 range would overflow. Needs first <= last; 1 to 6 gives
    // span 6.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(last) - first + 1);
    return static_cast<std::int32_t>(first + static_cast<std::int64_t>(Below(span)));
}

std::string RandomIds::PlaceholderName() {
    std::string name = "G*";
    for (int i = 0; i < 8; ++i) name.push_back(static_cast<char>('0' + Below(10)));
    return name;
}
