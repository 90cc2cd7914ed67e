#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// userId -> a position, in one flat table with open addressing (linear probing, at most
// half full). A lookup touches one or two neighbouring slots instead of a hash node, its
// bucket and the node before it, and a batch can prefetch its slots first: a leaderboard
// page looks up 50 scattered players among a million. Ids are never removed. Not
// thread-safe: the owner locks.
class FlatIdIndex {
public:
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

    // The position held for `id`, or kAbsent.
    [[nodiscard]] std::uint32_t Find(std::int32_t id) const {
        if (slots_.empty()) return kAbsent;
        for (std::size_t at = SlotOf(id);; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.position == kAbsent) return kAbsent;
            if (slot.id == id) return slot.position;
        }
    }

    // Holds `position` for `id` (replacing what it held). `position` must not be kAbsent.
    void Set(std::int32_t id, std::uint32_t position);

    // Asks the processor to fetch `id`'s first slot, ahead of a Find.
    void Prefetch(std::int32_t id) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[SlotOf(id)]);
    }

    [[nodiscard]] std::size_t Size() const { return size_; }

private:
    struct Slot {
        std::int32_t id = 0;
        std::uint32_t position = kAbsent;
    };

    [[nodiscard]] std::size_t SlotOf(std::int32_t id) const {
        // Fibonacci hashing: the top bits of the product spread ids that differ little.
        const std::uint64_t mixed = static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(mixed >> shift_);
    }
    void Grow();

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};
