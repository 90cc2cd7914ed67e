#pragma once

#include "rank/RedisReply.h"

struct redisContext;

// Makes the client library's reader build each reply as a RedisReply tree directly,
// instead of its own tree that would then be copied and freed: a page of 50 rows would
// otherwise cost three allocations and a copy per row more.
class RedisReplyBuilder {
public:
    // Installs the builder on a fresh connection, before anything is read from it.
    static void Install(redisContext* context);

    // The reply that redisGetReply handed back on a connection with the builder (owned:
    // taken and freed here).
    [[nodiscard]] static RedisReply Take(void* raw);
};
