#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "rank/RankEntry.h"

// userId -> the player's entry, an open-addressing table with linear probing and
// backward-shift deletion: one cache line per lookup in the common case, 16 bytes per
// slot, load kept under 0.7. userId kEmpty cannot be stored (it marks free slots).
// Not synchronised; const members may run concurrently.
class RankUserTable {
public:
    static constexpr std::int32_t kEmpty = std::numeric_limits<std::int32_t>::min();

    RankUserTable() = default;
    RankUserTable(const RankUserTable&) = default;
    RankUserTable& operator=(const RankUserTable&) = default;
    RankUserTable(RankUserTable&& other) noexcept;
    RankUserTable& operator=(RankUserTable&& other) noexcept;
    ~RankUserTable() = default;

    // The entry stored for userId, or nullptr. The pointer is valid until the next change.
    [[nodiscard]] const RankEntry* Find(std::int32_t userId) const;

    // Stores the entry under its userId. Returns true when the userId was new, false
    // when an existing entry was overwritten. entry.userId must not be kEmpty.
    bool Assign(const RankEntry& entry);

    // Drops userId's entry. Returns true when there was one.
    bool Erase(std::int32_t userId);

    // Makes room for `count` entries without growing again; keeps the content.
    void Reserve(std::size_t count);

    // Drops every entry and releases the slots.
    void Clear();

    [[nodiscard]] std::int32_t Size() const { return used_; }
    [[nodiscard]] std::size_t MemoryBytes() const { return slots_.capacity() * sizeof(RankEntry); }

    // Calls fn(const RankEntry&) for every stored entry, in slot order.
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        for (const RankEntry& slot : slots_) {
            if (slot.userId != kEmpty) fn(slot);
        }
    }

private:
    [[nodiscard]] std::size_t Home(std::int32_t userId) const;
    void Rehash(std::size_t slotCount);

    std::vector<RankEntry> slots_;
    std::int32_t used_ = 0;
    std::uint32_t shift_ = 32;  // Home() keeps the top (32 - shift_) bits of the hash
};
