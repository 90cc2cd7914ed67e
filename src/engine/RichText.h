#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

// One stretch of text with a single style. A style field left empty means "the label's own"
// (its colour, its font size).
struct TextRun {
    std::string text;
    std::optional<Color> color;
    std::optional<float> size;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The label markup: "<color=#rrggbb>…</color>" (also #rgb, #rrggbbaa and a few colour
// names) and "<size=N>…</size>", nestable. Anything else that looks like a tag is shown
// as written. "&lt;" and "&amp;" stand for '<' and '&', which is how Escape keeps
// player text from ever being read as markup.
class RichText {
public:
    // Splits `markup` into styled runs, merging neighbours of equal style and dropping
    // empty runs. A closing tag without its opener, an unknown tag or a bad value is
    // plain text; tags left open run to the end.
    [[nodiscard]] static std::vector<TextRun> Parse(std::string_view markup);
    // `plain` made safe to put into markup: it parses back to exactly `plain`, unstyled.
    [[nodiscard]] static std::string Escape(std::string_view plain);
    // The text without its markup (what Parse's runs spell, joined).
    [[nodiscard]] static std::string PlainText(std::string_view markup);
    // "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or a colour name ("red", "white", ...).
    [[nodiscard]] static std::optional<Color> ParseColor(std::string_view value);
};

}  // namespace engine
