/*
 * Turns label markup into runs of text with one style each, and plain text into markup that reads
 * back unchanged. Parse scans from left to right with one stack for open colours and one for open
 * sizes; the tops of the two give the style of the text being added. A tag whose value ParseColor
 * or ParseSize rejects is not an error but stays in the text. PlainText goes through Parse, so
 * both agree on what counts as markup.
 */
#include "engine/RichText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace engine {
namespace {

struct NamedColor {
    std::string_view name;
    Color color;
};

constexpr std::array<NamedColor, 14> kNamedColors{{
    {"black", Color::Rgba8(0, 0, 0)},
    {"white", Color::Rgba8(255, 255, 255)},
    {"red", Color::Rgba8(255, 0, 0)},
    {"green", Color::Rgba8(0, 128, 0)},
    {"blue", Color::Rgba8(0, 0, 255)},
    {"yellow", Color::Rgba8(255, 255, 0)},
    {"orange", Color::Rgba8(255, 165, 0)},
    {"purple", Color::Rgba8(128, 0, 128)},
    {"cyan", Color::Rgba8(0, 255, 255)},
    {"magenta", Color::Rgba8(255, 0, 255)},
    {"grey", Color::Rgba8(128, 128, 128)},
    {"gray", Color::Rgba8(128, 128, 128)},
    {"lime", Color::Rgba8(0, 255, 0)},
    {"brown", Color::Rgba8(165, 42, 42)},
}};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folds ASCII letters only, whatever the locale, so the other bytes of UTF-8 text pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Strips one matching pair of quotes. A lone or mismatched quote stays, and the value then fails
// to parse as a colour or size.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// The whole value has to be a number, so "12px" fails on the leftover characters. from_chars also
// reads "inf" and "nan"; the finite check is needed because a nan would slip past both range
// comparisons.
std::optional<float> ParseSize(std::string_view value) {
    float size = 0.0F;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(begin, end, size);
    if (ec != std::errc{} || ptr != end || !std::isfinite(size) || size <= 0.0F || size > 1000.0F) {
        return std::nullopt;
    }
    return size;
}

bool SameStyle(const TextRun& run, const std::optional<Color>& color, const std::optional<float>& size) {
    return run.color == color && run.size == size;
}

}  // namespace

std::optional<Color> RichText::ParseColor(std::string_view value) {
    value = Unquote(value);
    if (value.empty()) return std::nullopt;
    if (value.front() != '#') {
        for (const auto& named : kNamedColors) {
            if (EqualsIgnoreCase(named.name, value)) return named.color;
        }
        return std::nullopt;
    }
    const std::string_view digits = value.substr(1);
    // Alpha starts at 255, so the forms with 3 or 6 digits come out opaque.
    std::array<int, 4> channel{0, 0, 0, 255};
    if (digits.size() == 3 || digits.size() == 4) {
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const int d = HexDigit(digits[i]);
            if (d < 0) return std::nullopt;
            // One digit stands for the same digit twice: f gives 255, and 8 gives 136, which is
            // 0x88.
            channel[i] = d * 17;
        }
    } else if (digits.size() == 6 || digits.size() == 8) {
        for (std::size_t i = 0; i < digits.size() / 2; ++i) {
            const int hi = HexDigit(digits[2 * i]);
            const int lo = HexDigit(digits[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            channel[i] = hi * 16 + lo;
        }
    } else {
        return std::nullopt;
    }
    return Color::Rgba8(channel[0], channel[1], channel[2], channel[3]);
}

std::vector<TextRun> RichText::Parse(std::string_view markup) {
    std::vector<TextRun> runs;
    // Colours and sizes close independently, so the two kinds of tag may overlap. Closing one
    // brings back the value that was in force before it.
    std::vector<Color> colors;
    std::vector<float> sizes;
    auto currentColor = [&]() -> std::optional<Color> {
        return colors.empty() ? std::nullopt : std::optional<Color>(colors.back());
    };
    auto currentSize = [&]() -> std::optional<float> {
        return sizes.empty() ? std::nullopt : std::optional<float>(sizes.back());
    };
    auto append = [&](std::string_view text) {
        if (text.empty()) return;
        const auto color = currentColor();
        const auto size = currentSize();
        // A new run starts only when the style differs from the last run's, so an empty pair of
        // tags between two letters leaves them in one run.
        if (runs.empty() || !SameStyle(runs.back(), color, size))
            runs.push_back({std::string(), color, size});
        runs.back().text.append(text);
    };

    std::size_t i = 0;
    while (i < markup.size()) {
        const char c = markup[i];
        if (c == '&') {
            if (markup.substr(i, 4) == "&lt;") {
                append("<");
                i += 4;
                continue;
            }
            if (markup.substr(i, 5) == "&amp;") {
                append("&");
                i += 5;
                continue;
            }
        } else if (c == '<') {
            const std::size_t close = markup.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view tag = markup.substr(i + 1, close - i - 1);
                bool consumed = false;
                if (StartsWithIgnoreCase(tag, "color=")) {
                    if (auto color = ParseColor(tag.substr(6))) {
                        colors.push_back(*color);
                        consumed = true;
                    }
                } else if (StartsWithIgnoreCase(tag, "size=")) {
                    if (auto size = ParseSize(Unquote(tag.substr(5)))) {
                        sizes.push_back(*size);
                        consumed = true;
                    }
                } else if (EqualsIgnoreCase(tag, "/color") && !colors.empty()) {
                    colors.pop_back();
                    consumed = true;
                } else if (EqualsIgnoreCase(tag, "/size") && !sizes.empty()) {
                    sizes.pop_back();
                    consumed = true;
                }
                // A '<' that was not consumed falls through to plain text, which stops at the next
                // '<' or '&'. When an unknown tag has a valid one inside it before the '>', only
                // the part up to the inner '<' is shown, and the inner tag still takes effect.
                if (consumed) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Plain text up to the next character that may start markup.
        std::size_t next = markup.find_first_of("<&", i + 1);
        if (next == std::string_view::npos) next = markup.size();
        append(markup.substr(i, next - i));
        i = next;
    }
    return runs;
}

// The '&' has to be replaced as well, or text that already spells "&lt;" would turn into '<'. It
// becomes "&amp;lt;", and Parse does not scan its own output again. A '>' can stay, since it means
// something only after a '<'.
std::string RichText::Escape(std::string_view plain) {
    std::string out;
    out.reserve(plain.size());
    for (const char c : plain) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string RichText::PlainText(std::string_view markup) {
    std::string out;
    for (const auto& run : Parse(markup)) out += run.text;
    return out;
}

}  // namespace engine
