/*
 * Stores cards in a vector and finds them through an index from player id to position. Public
 * methods take the lock and then call the private Find, which takes none, since locking the same
 * shared_mutex twice in one thread is not allowed.
 */
#include "service/PlayerDirectory.h"

#include <mutex>

const PlayerCard* PlayerDirectory::Find(std::int32_t userId) const {
    const std::uint32_t at = index_.Find(userId);
    return at == FlatIdIndex::kAbsent ? nullptr : &cards_[at];
}

// The pointer holds only while the lock does: a later Put may move the cards.
PlayerCard* PlayerDirectory::Find(std::int32_t userId) {
    const std::uint32_t at = index_.Find(userId);
    return at == FlatIdIndex::kAbsent ? nullptr : &cards_[at];
}

void PlayerDirectory::Put(std::int32_t userId, PlayerCard card) {
    std::unique_lock lock(mutex_);
    if (PlayerCard* held = Find(userId)) {
        *held = std::move(card);
        return;
    }
    // The size before the push is the position the new card gets.
    index_.Set(userId, static_cast<std::uint32_t>(cards_.size()));
    cards_.push_back(std::move(card));
}

// Returns a copy, which stays valid after the lock is released.
std::optional<PlayerCard> PlayerDirectory::Get(std::int32_t userId) const {
    std::shared_lock lock(mutex_);
    if (const PlayerCard* card = Find(userId)) return *card;
    return std::nullopt;
}

bool PlayerDirectory::Contains(std::int32_t userId) const {
    std::shared_lock lock(mutex_);
    return Find(userId) != nullptr;
}

void PlayerDirectory::SetName(std::int32_t userId, const std::string& name) {
    std::unique_lock lock(mutex_);
    // An unknown player is ignored, not added.
    if (PlayerCard* card = Find(userId)) card->name = name;
}

void PlayerDirectory::SetAvatar(std::int32_t userId, std::int32_t avatar) {
    std::unique_lock lock(mutex_);
    if (PlayerCard* card = Find(userId)) card->avatar = avatar;
}
