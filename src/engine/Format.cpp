/*
 * Expands numbered placeholders into text. FormatArgs scans the pattern, splits each placeholder
 * into index, width and spec, and passes the argument to FormatOne, which picks plain text, a
 * standard format or a custom pattern. Both number paths reduce the argument to sign and magnitude
 * with ToNumber, round it in FixedDigits and pad or group it in IntegerDigits. An empty optional
 * travels back up as the failure signal, and FormatArgs then copies the placeholder unchanged. No
 * state is kept between calls.
 */
#include "engine/Format.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace engine {

namespace {

// Digits of a non-negative integer, grouped by thousands when asked.
std::string IntegerDigits(std::string digits, std::size_t minDigits, bool grouping) {
    // With no required digits a zero vanishes, so 0.5 under "#.##" becomes ".5" and not "0.5".
    if (digits == "0" && minDigits == 0) {
        digits.clear();
    }
    while (digits.size() < minDigits) {
        digits.insert(digits.begin(), '0');
    }
    if (grouping && digits.size() > 3) {
        std::string grouped;
        // The lead is the size of the short first group. For "1234567" it is 1, so commas go
        // before indexes 1 and 4, giving "1,234,567". With six digits it is 0, and the i != 0 test
        // prevents a leading comma.
        const std::size_t lead = digits.size() % 3;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i != 0 && (i + 3 - lead) % 3 == 0) {
                grouped.push_back(',');
            }
            grouped.push_back(digits[i]);
        }
        digits = std::move(grouped);
    }
    return digits;
}

struct NumberValue {
    bool negative = false;
    bool isInteger = false;
    std::uint64_t integer = 0;  // magnitude when isInteger
    double real = 0.0;          // magnitude otherwise
};

// Expects a number: FormatOne returns texts before this is reached, and std::get<float> would
// throw on one.
NumberValue ToNumber(const FormatArg& arg) {
    NumberValue v;
    if (const auto* i = std::get_if<std::int64_t>(&arg)) {
        v.isInteger = true;
        v.negative = *i < 0;
        // Negating after the cast to unsigned keeps the smallest int64 valid, since its magnitude
        // does not fit in a signed 64-bit integer.
        v.integer = v.negative ? 0 - static_cast<std::uint64_t>(*i) : static_cast<std::uint64_t>(*i);
    } else {
        const double d = std::holds_alternative<double>(arg) ? std::get<double>(arg)
                                                             : static_cast<double>(std::get<float>(arg));
        // Negative zero counts as not negative, so it prints without a minus.
        v.negative = std::signbit(d) && d != 0.0;
        v.real = std::fabs(d);
    }
    return v;
}

// Integer and fraction digits of |value| rounded half away from zero to `decimals`.
std::pair<std::string, std::string> FixedDigits(const NumberValue& v, int decimals) {
    if (v.isInteger) {
        return {std::to_string(v.integer), std::string(static_cast<std::size_t>(decimals), '0')};
    }
    // Printing with extra precision first and rounding the text avoids binary
    // surprises such as 2.675 -> "2.67".
    std::string text = fmt::format("{:.{}f}", v.real, decimals + 3);
    const std::size_t dot = text.find('.');
    std::string intPart = text.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // The first digit past the kept ones decides. For 2.675 with two decimals the text is
    // "2.67500", the deciding digit is '5', and "267" is raised to "268", giving "2" and "68".
    const bool roundUp =
        frac.size() > static_cast<std::size_t>(decimals) && frac[static_cast<std::size_t>(decimals)] >= '5';
    frac.resize(static_cast<std::size_t>(decimals));
    if (roundUp) {
        // Joining both parts lets a carry cross the decimal point. 9.999 with two decimals starts
        // as "999", turns into "000", gets a leading '1' and splits into "10" and "00".
        std::string all = intPart + frac;
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0) {
            if (all[static_cast<std::size_t>(i)] == '9') {
                all[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++all[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) {
            all.insert(all.begin(), '1');
        }
        intPart = all.substr(0, all.size() - static_cast<std::size_t>(decimals));
        frac = all.substr(all.size() - static_cast<std::size_t>(decimals));
    }
    return {intPart, frac};
}

bool AllZero(const std::string& a, const std::string& b) {
    for (char c : a + b) {
        if (c != '0') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> Standard(const FormatArg& arg, char kind, std::string_view precisionText) {
    int precision = -1;
    if (!precisionText.empty()) {
        precision = 0;
        for (char c : precisionText) {
            // The size test runs before each further digit is added, so precision cannot go beyond
            // 999 and the int cannot overflow.
            if (c < '0' || c > '9' || precision > 99) {
                return std::nullopt;
            }
            precision = precision * 10 + (c - '0');
        }
    }
    const NumberValue v = ToNumber(arg);
    switch (kind) {
        case 'D':
        case 'd': {
            // D is for integers only; a float or double yields none, and the placeholder stays as
            // written.
            if (!v.isInteger) {
                return std::nullopt;
            }
            std::string digits = IntegerDigits(
                std::to_string(v.integer), static_cast<std::size_t>(precision < 0 ? 1 : precision), false);
            return (v.negative ? "-" : "") + digits;
        }
        case 'F':
        case 'f':
        case 'N':
        case 'n': {
            const int decimals = precision < 0 ? 2 : precision;
            auto [intPart, frac] = FixedDigits(v, decimals);
            const bool grouping = kind == 'N' || kind == 'n';
            // The sign is decided after rounding, so -0.001 with F2 prints "0.00" and not "-0.00".
            std::string out = (v.negative && !AllZero(intPart, frac)) ? "-" : "";
            out += IntegerDigits(intPart, 1, grouping);
            if (decimals > 0) {
                out += "." + frac;
            }
            return out;
        }
        default:
            return std::nullopt;
    }
}

// Custom patterns made of '0', '#', '.', ',' with literal text around them.
std::optional<std::string> Custom(const FormatArg& arg, std::string_view pattern) {
    // Only the part before the first semicolon is used, whatever the sign of the value.
    const std::size_t semicolon = pattern.find(';');
    if (semicolon != std::string_view::npos) {
        pattern = pattern.substr(0, semicolon);
    }
    const auto isSpec = [](char c) { return c == '0' || c == '#' || c == '.' || c == ','; };
    std::size_t first = 0;
    while (first < pattern.size() && !isSpec(pattern[first])) {
        ++first;
    }
    // Without any digit placeholder the pattern is pure literal text and the value is not shown.
    if (first == pattern.size()) {
        return std::string(pattern);
    }
    // Only the first unbroken run of placeholder characters is the number; later ones belong to
    // the literal suffix.
    std::size_t last = first;
    while (last < pattern.size() && isSpec(pattern[last])) {
        ++last;
    }
    const std::string_view prefix = pattern.substr(0, first);
    const std::string_view spec = pattern.substr(first, last - first);
    const std::string_view suffix = pattern.substr(last);

    const std::size_t dot = spec.find('.');
    const std::string_view intSpec = spec.substr(0, dot);
    const std::string_view fracSpec =
        dot == std::string_view::npos ? std::string_view() : spec.substr(dot + 1);
    std::size_t minInt = 0;
    bool seenZero = false;
    // Every digit position from the first '0' onwards is required, while '#' before it is
    // optional. "#,##0" gives 1 and "0000" gives 4; commas are not counted.
    for (char c : intSpec) {
        if (c == '0') {
            seenZero = true;
        }
        if (seenZero && (c == '0' || c == '#')) {
            ++minInt;
        }
    }
    const bool grouping = intSpec.find(',') != std::string_view::npos;
    int minFrac = 0;
    int maxFrac = 0;
    // A '0' also forces the positions before it, so "0.0#" keeps one to two decimals while "0.#0"
    // always keeps two.
    for (char c : fracSpec) {
        if (c == '0') {
            minFrac = maxFrac + 1;
            ++maxFrac;
        } else if (c == '#') {
            ++maxFrac;
        }
    }

    NumberValue v = ToNumber(arg);
    // A percent sign in the literal text scales the value before rounding, so 0.125 under "0%"
    // becomes 12.5 and prints "13%".
    if (suffix.find('%') != std::string_view::npos || prefix.find('%') != std::string_view::npos) {
        if (v.isInteger) {
            v.integer *= 100;
        } else {
            v.real *= 100.0;
        }
    }
    auto [intPart, frac] = FixedDigits(v, maxFrac);
    // Drops optional trailing zeros: 1.5 under "0.0#" is first "50", then "5".
    while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') {
        frac.pop_back();
    }
    std::string out(prefix);
    if (v.negative && !AllZero(intPart, frac)) {
        out += "-";
    }
    out += IntegerDigits(intPart, minInt, grouping);
    if (!frac.empty()) {
        out += "." + frac;
    }
    out += suffix;
    return out;
}

// A text argument ignores its spec. A spec starting with a letter is always taken as a standard
// format, so a custom pattern cannot begin with a literal letter.
std::optional<std::string> FormatOne(const FormatArg& arg, std::string_view spec) {
    if (const auto* text = std::get_if<std::string_view>(&arg)) {
        return std::string(*text);
    }
    if (spec.empty()) {
        if (const auto* i = std::get_if<std::int64_t>(&arg)) {
            return std::to_string(*i);
        }
        // Float is formatted as float; widened to double, 0.1F would print its extra binary
        // digits.
        if (const auto* f = std::get_if<float>(&arg)) {
            return fmt::format("{}", *f);
        }
        return fmt::format("{}", std::get<double>(arg));
    }
    const char kind = spec.front();
    if ((kind >= 'A' && kind <= 'Z') || (kind >= 'a' && kind <= 'z')) {
        return Standard(arg, kind, spec.substr(1));
    }
    return Custom(arg, spec);
}

}  // namespace

std::string FormatArgs(std::string_view pattern, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '}') {
            out.push_back('}');
            i += (i + 1 < pattern.size() && pattern[i + 1] == '}') ? 2 : 1;
            continue;
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        // An unclosed brace ends the scan, and the rest is copied as it is.
        if (close == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        const std::string_view whole = pattern.substr(i, close - i + 1);
        std::string_view body = pattern.substr(i + 1, close - i - 1);
        // Moves past the placeholder now, so the early continue below cannot read it again.
        i = close + 1;

        std::string_view spec;
        // The colon is split off before the comma is searched, so the comma in "{0:#,##0}" stays
        // in the spec and is not read as a width.
        if (const std::size_t colon = body.find(':'); colon != std::string_view::npos) {
            spec = body.substr(colon + 1);
            body = body.substr(0, colon);
        }
        int width = 0;
        bool leftAlign = false;
        if (const std::size_t comma = body.find(','); comma != std::string_view::npos) {
            std::string_view w = body.substr(comma + 1);
            body = body.substr(0, comma);
            if (!w.empty() && w.front() == '-') {
                leftAlign = true;
                w.remove_prefix(1);
            }
            for (char d : w) {
                // A bad character or an oversized number marks the width as unusable with -1,
                // which makes the whole placeholder invalid.
                if (d < '0' || d > '9' || width > 9999) {
                    width = -1;
                    break;
                }
                width = width * 10 + (d - '0');
            }
        }
        std::size_t index = 0;
        bool valid = !body.empty() && width >= 0;
        for (char d : body) {
            // The limit stops a long digit run before the index can overflow.
            if (d < '0' || d > '9' || index > 1000) {
                valid = false;
                break;
            }
            index = index * 10 + static_cast<std::size_t>(d - '0');
        }
        std::optional<std::string> text;
        if (valid && index < args.size()) {
            text = FormatOne(args[index], spec);
        }
        if (!text) {
            out.append(whole);
            continue;
        }
        // Width is a minimum: longer text is kept whole. "{0,6:F1}" with 2.25 yields "2.3" and
        // three spaces before it.
        const auto pad = static_cast<std::size_t>(width) > text->size()
                             ? static_cast<std::size_t>(width) - text->size()
                             : 0;
        if (!leftAlign) {
            out.append(pad, ' ');
        }
        out += *text;
        if (leftAlign) {
            out.append(pad, ' ');
        }
    }
    return out;
}

}  // namespace engine
