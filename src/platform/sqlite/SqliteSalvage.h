#pragma once

#include <filesystem>

#include "platform/headless/PreferenceValues.h"

namespace platform {

// Reads whatever preferences a damaged store file still yields, without writing to it:
// the rows in key order up to the first unreadable page, then in reverse order from the
// last key back to it, so one bad page loses only the rows on that page. Answers no
// values when the file's header or schema cannot be read.
[[nodiscard]] PreferenceValues SalvagePreferences(const std::filesystem::path& path);

}  // namespace platform
