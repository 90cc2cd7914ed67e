#pragma once

#include <string>
#include <string_view>
#include <variant>

// Nickname rules: surrounding white space is trimmed; what is left must be valid UTF-8,
// 1 to 20 characters (code points), free of control and text-direction characters. As
// it is seen (compatibility forms folded, invisible characters dropped) it must not be
// empty or begin with "G*" (the prefix of placeholder names), so "Ｇ＊1" or "G" + a
// zero-width space + "*1" cannot pass for one. The name is kept as written.
class NameRules {
public:
    struct Refusal {
        std::string reason;
    };

    // The trimmed name, or why it is refused.
    [[nodiscard]] static std::variant<std::string, Refusal> Check(std::string_view raw);
};
