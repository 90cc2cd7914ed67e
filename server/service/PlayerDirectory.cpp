#include "service/PlayerDirectory.h"

#include <mutex>

void PlayerDirectory::Put(std::int32_t userId, PlayerCard card) {
    std::unique_lock lock(mutex_);
    cards_[userId] = std::move(card);
}

std::optional<PlayerCard> PlayerDirectory::Get(std::int32_t userId) const {
    std::shared_lock lock(mutex_);
    const auto found = cards_.find(userId);
    if (found == cards_.end()) return std::nullopt;
    return found->second;
}

bool PlayerDirectory::Contains(std::int32_t userId) const {
    std::shared_lock lock(mutex_);
    return cards_.contains(userId);
}

void PlayerDirectory::SetName(std::int32_t userId, const std::string& name) {
    std::unique_lock lock(mutex_);
    if (auto found = cards_.find(userId); found != cards_.end()) found->second.name = name;
}

void PlayerDirectory::SetAvatar(std::int32_t userId, std::int32_t avatar) {
    std::unique_lock lock(mutex_);
    if (auto found = cards_.find(userId); found != cards_.end()) found->second.avatar = avatar;
}
