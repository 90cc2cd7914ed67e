/*
 * Keeps the entries in one power-of-two slot array, probed linearly from the slot Home gives.
 * Lookups stop at the first free slot, so no free slot may lie between an entry's home and its
 * place. Assign grows the array before it fills up, which also guarantees that probing ends, and
 * Erase closes the gap it makes. Rehash changes shift_ together with the array size, because Home
 * must yield an index inside it.
 */
#include "rank/RankUserTable.h"

#include <bit>
#include <cassert>
#include <utility>

RankUserTable::RankUserTable(RankUserTable&& other) noexcept
    : slots_(std::move(other.slots_)),
      used_(std::exchange(other.used_, 0)),
      shift_(std::exchange(other.shift_, 32U)) {
    other.slots_.clear();
}

RankUserTable& RankUserTable::operator=(RankUserTable&& other) noexcept {
    if (this != &other) {
        slots_ = std::move(other.slots_);
        other.slots_.clear();
        used_ = std::exchange(other.used_, 0);
        shift_ = std::exchange(other.shift_, 32U);
    }
    return *this;
}

std::size_t RankUserTable::Home(std::int32_t userId) const {
    // Fibonacci hashing: the top bits of the product mix every input bit, so
    // sequential or clustered ids spread as well as random ones.
    const std::uint32_t h = static_cast<std::uint32_t>(userId) * 0x9E3779B1U;
    return static_cast<std::size_t>(h >> shift_);
}

const RankEntry* RankUserTable::Find(std::int32_t userId) const {
    // The empty test has to come before Home: shift_ is 32 then, and shifting a 32-bit value by 32
    // is undefined.
    if (slots_.empty() || userId == kEmpty) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(userId);; i = (i + 1) & mask) {
        const RankEntry& slot = slots_[i];
        if (slot.userId == userId) return &slot;
        if (slot.userId == kEmpty) return nullptr;
    }
}

bool RankUserTable::Assign(const RankEntry& entry) {
    assert(entry.userId != kEmpty);
    // With 16 slots the 11th entry fits (110 <= 112) and the 12th (120) doubles the table. This
    // runs before the userId is looked up, so an overwrite can grow it too.
    if ((static_cast<std::size_t>(used_) + 1) * 10 > slots_.size() * 7) {
        Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(entry.userId);; i = (i + 1) & mask) {
        RankEntry& slot = slots_[i];
        if (slot.userId == entry.userId) {
            slot = entry;
            return false;
        }
        if (slot.userId == kEmpty) {
            slot = entry;
            ++used_;
            return true;
        }
    }
}

bool RankUserTable::Erase(std::int32_t userId) {
    if (slots_.empty() || userId == kEmpty) return false;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Home(userId);
    while (slots_[hole].userId != userId) {
        if (slots_[hole].userId == kEmpty) return false;
        hole = (hole + 1) & mask;
    }
    // Backward shift: pull later members of the probe run into the hole unless their
    // home lies cyclically in (hole, j], where they are still reachable.
    for (std::size_t j = (hole + 1) & mask; slots_[j].userId != kEmpty; j = (j + 1) & mask) {
        const std::size_t home = Home(slots_[j].userId);
        // The second form handles a run that wraps. With 16 slots, hole 14 and j 1, homes 15, 0
        // and 1 stay, while home 14 or 12 moves into the hole.
        const bool reachable = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (reachable) continue;
        slots_[hole] = slots_[j];
        hole = j;
    }
    slots_[hole].userId = kEmpty;
    --used_;
    return true;
}

void RankUserTable::Reserve(std::size_t count) {
    // Same load rule as Assign, with one entry spare so that overwriting at full count does not
    // grow either: 100 entries need 1010 <= 7 * slots, so 256 slots.
    std::size_t needed = 16;
    while (needed * 7 < (count + 1) * 10) needed *= 2;
    if (needed > slots_.size()) Rehash(needed);
}

void RankUserTable::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
    shift_ = 32;
}

void RankUserTable::Rehash(std::size_t slotCount) {
    assert(std::has_single_bit(slotCount));
    std::vector<RankEntry> old = std::move(slots_);
    slots_.assign(slotCount, RankEntry{kEmpty, 0, 0});
    // For 16 slots the shift is 28, leaving the top 4 bits as an index from 0 to 15.
    shift_ = 32U - static_cast<std::uint32_t>(std::countr_zero(slotCount));
    const std::size_t mask = slotCount - 1;
    for (const RankEntry& entry : old) {
        if (entry.userId == kEmpty) continue;
        // Stored userIds are unique, so the first free slot will do without comparing ids.
        std::size_t i = Home(entry.userId);
        while (slots_[i].userId != kEmpty) i = (i + 1) & mask;
        slots_[i] = entry;
    }
}
