/*
 * Reads a RedisReply as the shape its caller expects and throws RedisError on a mismatch, so a
 * wrong answer cannot pass for a value.
 */
#include "rank/RedisReply.h"

#include <charconv>

const std::string& RedisReply::Text() const {
    if (type != Type::String && type != Type::Status)
        throw RedisError("Redis answered no text where one was due");
    return text;
}

long long RedisReply::Integer() const {
    if (type == Type::Integer) return integer;
    long long value = 0;
    if (type == Type::String) {
        const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The number must use up the whole text: "12x" parses as 12 but stops before the x, so it
        // throws.
        if (problem == std::errc() && end == text.data() + text.size()) return value;
    }
    throw RedisError("Redis answered no whole number where one was due");
}

const RedisReply& RedisReply::At(std::size_t i) const {
    if (type != Type::Array || i >= items.size()) throw RedisError("Redis answered a shorter list than due");
    return items[i];
}
