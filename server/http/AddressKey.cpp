/*
 * Builds the string that an address is counted under, leaving text without a colon unchanged.
 */
#include "http/AddressKey.h"

#include <arpa/inet.h>

#include <cstdio>

std::string AddressKey(std::string_view address) {
    if (address.find(':') == std::string_view::npos) return std::string(address);
    in6_addr parsed{};
    const std::string text(address);
    // Parsing to bytes gives different spellings of one /64 the same key.
    if (inet_pton(AF_INET6, text.c_str(), &parsed) != 1) return text;
    char key[32];
    const unsigned char* b = parsed.s6_addr;
    std::snprintf(key, sizeof key, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", b[0], b[1], b[2], b[3], b[4],
                  b[5], b[6], b[7]);
    return key;
}
