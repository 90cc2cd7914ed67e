#pragma once

#include <optional>
#include <string>

// Where the shared ranks live: "redis://HOST:PORT[/DB]", optionally with a password
// ("redis://:PASSWORD@HOST:PORT/DB"). The password never appears in Describe().
struct RedisUrl {
    std::string host;
    int port = 6379;
    int database = 0;
    std::string password;

    // Parses the URL; nullopt (and the reason in `error`) when it is not understood.
    [[nodiscard]] static std::optional<RedisUrl> Parse(const std::string& text, std::string& error);

    // The URL for logs and messages, with any password masked.
    [[nodiscard]] std::string Describe() const;
};
