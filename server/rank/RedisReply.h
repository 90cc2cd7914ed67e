#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Redis could not be reached, dropped the connection, timed out or answered an error.
// The ranks it holds cannot be trusted for this request.
class RedisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One Redis answer, copied out of the client library's reply tree.
struct RedisReply {
    enum class Type { Nil, Status, Error, Integer, String, Array };

    Type type = Type::Nil;
    long long integer = 0;
    std::string text;  // String, Status and Error
    std::vector<RedisReply> items;

    [[nodiscard]] bool IsNil() const { return type == Type::Nil; }
    // The text of a String or Status reply; throws RedisError for any other shape.
    [[nodiscard]] const std::string& Text() const;
    // An Integer reply, or a String that holds a whole number; throws RedisError otherwise.
    [[nodiscard]] long long Integer() const;
    // The i-th element of an Array; throws RedisError when there is none.
    [[nodiscard]] const RedisReply& At(std::size_t i) const;
};
