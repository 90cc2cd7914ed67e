#include "http/ProxyHeader.h"

#include <gtest/gtest.h>

namespace {

using State = ProxyHeader::State;

struct Case {
    const char* input;
    State state;
    std::size_t used;
    const char* source;
};

TEST(ProxyHeader, ReadsValidLinesAndRefusesBrokenOnes) {
    const Case cases[] = {
        {"PROXY TCP4 192.0.2.1 192.0.2.2 56324 443\r\nGET / HTTP/1.1\r\n", State::Done, 42, "192.0.2.1"},
        {"PROXY TCP6 2001:db8::1 2001:db8::2 1 65535\r\n", State::Done, 44, "2001:db8::1"},
        {"PROXY UNKNOWN\r\nGET", State::Done, 15, ""},
        {"PROXY UNKNOWN ffff::1 ffff::2 1 2\r\n", State::Done, 35, ""},
        {"", State::NeedMore, 0, ""},
        {"PRO", State::NeedMore, 0, ""},
        {"PROXY TCP4 192.0.2.1 192.0", State::NeedMore, 0, ""},
        {"POST /tournament/x HTTP/1.1\r\n", State::NotProxy, 0, ""},
        {"GET", State::NotProxy, 0, ""},
        {"PROXYTCP4 192.0.2.1 192.0.2.2 1 2\r\n", State::NotProxy, 0, ""},
        {"PROXY TCP4 192.0.2.1 192.0.2.2 1\r\n", State::Invalid, 0, ""},
        {"PROXY TCP4 2001:db8::1 192.0.2.2 1 2\r\n", State::Invalid, 0, ""},
        {"PROXY TCP6 192.0.2.1 192.0.2.2 1 2\r\n", State::Invalid, 0, ""},
        {"PROXY TCP4 192.0.2.1 192.0.2.2 1 65536\r\n", State::Invalid, 0, ""},
        {"PROXY TCP4 192.0.2.1 192.0.2.2 01 2\r\n", State::Invalid, 0, ""},
        {"PROXY TCP4 192.0.2.1 192.0.2.2 -1 2\r\n", State::Invalid, 0, ""},
        {"PROXY TCP4  192.0.2.1 192.0.2.2 1 2\r\n", State::Invalid, 0, ""},
        {"PROXY UDP4 192.0.2.1 192.0.2.2 1 2\r\n", State::Invalid, 0, ""},
        {"PROXY TCP4 192.0.2.1 192.0.2.2 1 2 3\r\n", State::Invalid, 0, ""},
        {"PROXY \r\n", State::Invalid, 0, ""},
    };
    for (const Case& c : cases) {
        const auto result = ProxyHeader::Parse(c.input);
        EXPECT_EQ(result.state, c.state) << c.input;
        EXPECT_EQ(result.used, c.used) << c.input;
        EXPECT_EQ(result.source, c.source) << c.input;
    }
}

TEST(ProxyHeader, ALineWithoutItsEndIsRefusedAtTheLengthLimit) {
    std::string line = "PROXY TCP4 ";
    line.resize(ProxyHeader::kMaxLength - 1, '1');
    EXPECT_EQ(ProxyHeader::Parse(line).state, State::NeedMore);
    line.push_back('1');
    EXPECT_EQ(ProxyHeader::Parse(line).state, State::Invalid);
    // A valid line may not be longer than the limit either.
    std::string longLine = "PROXY UNKNOWN " + std::string(ProxyHeader::kMaxLength, 'x') + "\r\n";
    EXPECT_EQ(ProxyHeader::Parse(longLine).state, State::Invalid);
}

}  // namespace
