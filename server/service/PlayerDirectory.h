#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "service/FlatIdIndex.h"

// What a leaderboard row shows of a player.
struct PlayerCard {
    std::string name;
    std::string country;
    std::int32_t avatar = 1;
    bool hidden = false;
};

// The cached public rows of players, by userId, so leaderboard pages are built without
// SQL. Filled at start for the loaded tournaments and kept current by every change the
// server makes or the admin log reports. Thread-safe.
class PlayerDirectory {
public:
    void Put(std::int32_t userId, PlayerCard card);
    [[nodiscard]] std::optional<PlayerCard> Get(std::int32_t userId) const;
    [[nodiscard]] bool Contains(std::int32_t userId) const;
    void SetName(std::int32_t userId, const std::string& name);
    void SetAvatar(std::int32_t userId, std::int32_t avatar);

    // Calls fn(id, const PlayerCard*) (nullptr when unknown) for each id, in order,
    // under one lock. The ids' slots and then their cards are prefetched a group at a
    // time, so the memory reads of a page overlap instead of following each other.
    template <typename Fn>
    void ForEach(const std::vector<std::int32_t>& ids, Fn&& fn) const {
        constexpr std::size_t kGroup = 64;
        std::uint32_t positions[kGroup];
        std::shared_lock lock(mutex_);
        for (std::size_t first = 0; first < ids.size(); first += kGroup) {
            const std::size_t n = std::min(kGroup, ids.size() - first);
            for (std::size_t k = 0; k < n; ++k) index_.Prefetch(ids[first + k]);
            for (std::size_t k = 0; k < n; ++k) {
                positions[k] = index_.Find(ids[first + k]);
                if (positions[k] != FlatIdIndex::kAbsent) __builtin_prefetch(&cards_[positions[k]]);
            }
            for (std::size_t k = 0; k < n; ++k) {
                fn(ids[first + k], positions[k] == FlatIdIndex::kAbsent ? nullptr : &cards_[positions[k]]);
            }
        }
    }

private:
    // The card of `userId`, or null. Callers hold the lock.
    [[nodiscard]] const PlayerCard* Find(std::int32_t userId) const;
    [[nodiscard]] PlayerCard* Find(std::int32_t userId);

    mutable std::shared_mutex mutex_;
    FlatIdIndex index_;             // userId -> position in cards_
    std::vector<PlayerCard> cards_;
};
