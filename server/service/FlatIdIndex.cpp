/*
 * Fills and enlarges the table. Set and Grow call each other, which ends because a doubled table
 * has room for the ids it held.
 */
#include "service/FlatIdIndex.h"

void FlatIdIndex::Set(std::int32_t id, std::uint32_t position) {
    // Must come before SlotOf: on the empty table that would shift by 64, which is undefined.
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t at = SlotOf(id);; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.position == kAbsent) {
            slot = Slot{id, position};
            ++size_;
            return;
        }
        if (slot.id == id) {
            slot.position = position;
            return;
        }
    }
}

void FlatIdIndex::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const std::size_t capacity = old.empty() ? 64 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64;
    // 64 slots give shift 58, so SlotOf keeps the top 6 bits, 0 to 63.
    for (std::size_t n = capacity; n > 1; n >>= 1) --shift_;
    size_ = 0;
    for (const Slot& slot : old) {
        if (slot.position != kAbsent) Set(slot.id, slot.position);
    }
}
