#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Random.h"

// Small shared helpers of the game and its tools.
namespace QeMisc {

// Puts `items` into random order in place: every element gets a fresh random 128-bit
// key, and the elements are stable-sorted by ascending key.
template <class T>
void Shuffle(std::vector<T>& items, platform::Random& random) {
    std::vector<std::pair<platform::Uuid, T>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        keyed.emplace_back(random.NewUuid(), std::move(item));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = std::move(keyed[i].second);
    }
}

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of the bytes of `text`.
[[nodiscard]] std::string EncodeBase64(std::string_view text);

}  // namespace QeMisc
