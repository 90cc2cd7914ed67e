#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The PROXY protocol (version 1, text) line a balancer in TCP mode sends before the
// first request of a connection: "PROXY TCP4 SRC DST SPORT DPORT\r\n" (TCP6 alike, or
// "PROXY UNKNOWN ...\r\n"), at most 107 bytes. It names the client the balancer serves,
// so it is read only on connections from a trusted balancer. Pure.
class ProxyHeader {
public:
    enum class State {
        NeedMore,  // a prefix of a PROXY line: wait for more bytes
        NotProxy,  // the connection starts with something else (read it as HTTP)
        Done,      // a valid line of `used` bytes; `source` is the client ("" for UNKNOWN)
        Invalid,   // starts as a PROXY line but is not a valid one: drop the connection
    };

    struct Result {
        State state = State::NeedMore;
        std::size_t used = 0;
        std::string source;
    };

    static constexpr std::size_t kMaxLength = 107;

    // Reads the start of a connection's bytes.
    [[nodiscard]] static Result Parse(std::string_view data);
};
