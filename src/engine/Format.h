#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace engine {

// One argument of Format: an integer, a floating-point number or a text.
using FormatArg = std::variant<std::int64_t, double, float, std::string_view>;

// Composite formatting with numbered placeholders, invariant culture:
//   "{0}"        the argument as text (floats in shortest round-trip form of their type)
//   "{0,5}"      right-aligned in 5 characters ("{0,-5}" left-aligned)
//   "{0:00}"     a custom pattern: '0' a digit that is always shown, '#' one shown only
//                when significant, '.' the decimal point, ',' (between digits) grouping
//   "{0:D2}" "{0:F2}" "{0:N0}"  standard integer / fixed / grouped-number formats
//   "{{" "}}"    literal braces
// A placeholder whose argument is missing or unusable is left as written; never throws.
[[nodiscard]] std::string FormatArgs(std::string_view pattern, std::span<const FormatArg> args);

namespace detail {
template <class T>
FormatArg ToFormatArg(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return std::string_view(value ? "True" : "False");
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return value;
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(value);
    } else {
        return std::string_view(value);
    }
}
}  // namespace detail

// engine::Format("lv. {0}", 12) == "lv. 12"; see FormatArgs for the placeholders.
template <class... Args>
[[nodiscard]] std::string Format(std::string_view pattern, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(pattern, {});
    } else {
        const FormatArg list[] = {detail::ToFormatArg(args)...};
        return FormatArgs(pattern, list);
    }
}

}  // namespace engine
