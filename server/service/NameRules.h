#pragma once

#include <string>
#include <string_view>
#include <variant>

// Nickname rules: surrounding white space is trimmed; what is left must be valid UTF-8,
// 1 to 20 characters (code points), free of control characters, and must not begin with
// "G*" (the prefix of placeholder names). Markup characters are kept as written.
class NameRules {
public:
    struct Refusal {
        std::string reason;
    };

    // The trimmed name, or why it is refused.
    [[nodiscard]] static std::variant<std::string, Refusal> Check(std::string_view raw);
};
