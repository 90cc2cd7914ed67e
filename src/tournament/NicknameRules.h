#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the score server accepts as a nickname, checked before sending so a name it
// would refuse is never sent: surrounding white space trimmed; then valid UTF-8, 1 to
// 20 characters, no control characters, not beginning with "G*" (the placeholder
// names). Returns the trimmed name, or absent when it would be refused.
namespace nickname_rules {

inline constexpr std::size_t kMaxCharacters = 20;

[[nodiscard]] std::optional<std::string> Check(std::string_view typed);

}  // namespace nickname_rules
