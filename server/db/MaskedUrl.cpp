#include "db/MaskedUrl.h"

std::string MaskedUrl(std::string url) {
    // postgresql://user:password@host/db -> postgresql://user:***@host/db,
    // redis://:password@host:port -> redis://:***@host:port
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const auto at = url.find('@', scheme + 3);
    if (at == std::string::npos) return url;
    const auto colon = url.find(':', scheme + 3);
    if (colon != std::string::npos && colon < at) url.replace(colon + 1, at - colon - 1, "***");
    return url;
}
