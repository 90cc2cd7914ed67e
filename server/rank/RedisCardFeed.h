#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "rank/RedisClient.h"

// Tells the other servers of a cluster whose leaderboard card (name, country, avatar)
// changed, so they read it again from the database: a Redis stream PREFIXcard-changes
// of userIds, capped at about 100,000 entries. Each server keeps its cards in memory,
// so a page is built without asking Redis for them. Throws RedisError.
class RedisCardFeed {
public:
    RedisCardFeed(RedisClient& redis, const std::string& prefix);

    // Announces that the player's card changed (after the change was committed).
    void Announce(std::int32_t userId);

    // The players announced since the last call (the first call only starts reading at
    // the end of the stream). Each call returns at most `limit`; more wait for the next.
    [[nodiscard]] std::vector<std::int32_t> Poll(std::size_t limit = 2000);

private:
    RedisClient& redis_;
    std::string key_;
    std::mutex mutex_;
    std::string lastId_;  // empty until the first Poll
};
