#include "rank/RedisReplyBuilder.h"

#include <hiredis/hiredis.h>

#include <memory>
#include <new>

namespace {

// The reply a read task fills: a new root, or its slot in the parent array, which was
// sized to its element count when the array was made (so slots never move).
RedisReply* Place(const redisReadTask* task, RedisReply::Type type) {
    RedisReply* reply = nullptr;
    if (task->parent == nullptr) {
        reply = new (std::nothrow) RedisReply;
        if (reply == nullptr) return nullptr;
    } else {
        auto* parent = static_cast<RedisReply*>(task->parent->obj);
        reply = &parent->items[static_cast<std::size_t>(task->idx)];
    }
    reply->type = type;
    return reply;
}

// The callbacks run inside the C library: nothing may be thrown through it. A null
// answer is the reader's "out of memory", which fails the read (and frees the root).
void* CreateString(const redisReadTask* task, char* text, size_t length) try {
    RedisReply::Type type = RedisReply::Type::String;
    if (task->type == REDIS_REPLY_ERROR) type = RedisReply::Type::Error;
    if (task->type == REDIS_REPLY_STATUS) type = RedisReply::Type::Status;
    RedisReply* reply = Place(task, type);
    if (reply != nullptr) reply->text.assign(text, length);
    return reply;
} catch (...) {
    return nullptr;
}

void* CreateArray(const redisReadTask* task, int elements) try {
    RedisReply* reply = Place(task, RedisReply::Type::Array);
    if (reply != nullptr && elements > 0) reply->items.resize(static_cast<std::size_t>(elements));
    return reply;
} catch (...) {
    return nullptr;
}

void* CreateInteger(const redisReadTask* task, long long value) {
    RedisReply* reply = Place(task, RedisReply::Type::Integer);
    if (reply != nullptr) reply->integer = value;
    return reply;
}

void* CreateNil(const redisReadTask* task) { return Place(task, RedisReply::Type::Nil); }

// The reader frees only roots (children live inside them).
void FreeObject(void* reply) { delete static_cast<RedisReply*>(reply); }

redisReplyObjectFunctions kBuild = {CreateString, CreateArray, CreateInteger, CreateNil, FreeObject};

}  // namespace

void RedisReplyBuilder::Install(redisContext* context) { context->reader->fn = &kBuild; }

RedisReply RedisReplyBuilder::Take(void* raw) {
    const std::unique_ptr<RedisReply> owned(static_cast<RedisReply*>(raw));
    return std::move(*owned);
}
