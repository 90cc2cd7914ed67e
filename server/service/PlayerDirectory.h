#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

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

    // Calls fn(const PlayerCard*) (nullptr when unknown) for each id under one lock.
    template <typename Ids, typename Fn>
    void ForEach(const Ids& ids, Fn&& fn) const {
        std::shared_lock lock(mutex_);
        for (const std::int32_t id : ids) {
            const auto found = cards_.find(id);
            fn(id, found == cards_.end() ? nullptr : &found->second);
        }
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::int32_t, PlayerCard> cards_;
};
