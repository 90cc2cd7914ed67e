#pragma once

#include <string>

// A connection address for logs and printed settings, with the password of a
// "scheme://user:password@host..." address replaced by "***". Other texts are returned
// as they are.
[[nodiscard]] std::string MaskedUrl(std::string url);
