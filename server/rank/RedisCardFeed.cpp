/*
 * Writes the ids of changed players to a capped Redis stream and reads them back from a cursor
 * held in memory, so that separate feed objects each follow the stream at their own pace.
 */
#include "rank/RedisCardFeed.h"

#include <cstdlib>

RedisCardFeed::RedisCardFeed(RedisClient& redis, const std::string& prefix)
    : redis_(redis), key_(prefix + "card-changes") {}

void RedisCardFeed::Announce(std::int32_t userId) {
    (void)redis_.Run({"XADD", key_, "MAXLEN", "~", "100000", "*", "u", std::to_string(userId)});
}

std::vector<std::int32_t> RedisCardFeed::Poll(std::size_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<std::int32_t> users;
    if (lastId_.empty()) {
        const auto tail = redis_.Run({"XREVRANGE", key_, "+", "-", "COUNT", "1"});
        // 0-0 lies below every id Redis gives out, so the first entry added to an empty stream is
        // still returned.
        lastId_ = tail.items.empty() ? "0-0" : tail.At(0).At(0).Text();
        return users;
    }
    // The "(" makes the start exclusive: the entry at the cursor is not returned twice.
    const auto entries = redis_.Run({"XRANGE", key_, "(" + lastId_, "+", "COUNT", std::to_string(limit)});
    for (const auto& entry : entries.items) {
        lastId_ = entry.At(0).Text();
        const RedisReply& fields = entry.At(1);
        for (std::size_t i = 0; i + 1 < fields.items.size(); i += 2) {
            if (fields.items[i].Text() != "u") continue;
            const long long userId = std::atoll(fields.items[i + 1].Text().c_str());
            if (userId > 0 && userId <= 2147483647) users.push_back(static_cast<std::int32_t>(userId));
        }
    }
    return users;
}
