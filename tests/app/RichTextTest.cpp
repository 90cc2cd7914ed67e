/*
 * Pins down the rich text grammar by feeding markup strings in and comparing what comes out.
 * Parsing yields an ordered list of runs, compared whole: text, optional colour, optional size.
 * Stripping to plain text, escaping and colour reading are checked against the same rules, with
 * escaping tested by parsing its result again. The tests share no state.
 */
#include <gtest/gtest.h>

#include "engine/RichText.h"

using engine::Color;
using engine::RichText;
using engine::TextRun;

TEST(RichText, SplitsColourAndSizeRuns) {
    const auto runs = RichText::Parse("Get <color=#ffea78>s</color> in <size=24>{1:00}</size>!");
    ASSERT_EQ(runs.size(), 5U);
    EXPECT_EQ(runs[0], (TextRun{"Get ", std::nullopt, std::nullopt}));
    EXPECT_EQ(runs[1], (TextRun{"s", Color::Rgba8(0xff, 0xea, 0x78), std::nullopt}));
    EXPECT_EQ(runs[2], (TextRun{" in ", std::nullopt, std::nullopt}));
    // The placeholder in braces means nothing to the parser and passes through unchanged.
    EXPECT_EQ(runs[3], (TextRun{"{1:00}", std::nullopt, 24.0F}));
    EXPECT_EQ(runs[4], (TextRun{"!", std::nullopt, std::nullopt}));
}

TEST(RichText, NestedTagsCloseInnermostFirst) {
    const auto runs = RichText::Parse("<color=red>a<size=10>b<color=#00ff00>c</color>d</size>e</color>f");
    // One run per stretch of unchanged style, a to f; the checks start at b, the first with both a
    // colour and a size.
    ASSERT_EQ(runs.size(), 6U);
    EXPECT_EQ(runs[1], (TextRun{"b", Color::Rgba8(255, 0, 0), 10.0F}));
    EXPECT_EQ(runs[2], (TextRun{"c", Color::Rgba8(0, 255, 0), 10.0F}));
    // Closing the inner green brings back the outer red, while the size of 10 is still open.
    EXPECT_EQ(runs[3], (TextRun{"d", Color::Rgba8(255, 0, 0), 10.0F}));
    EXPECT_EQ(runs[4], (TextRun{"e", Color::Rgba8(255, 0, 0), std::nullopt}));
    EXPECT_EQ(runs[5], (TextRun{"f", std::nullopt, std::nullopt}));
}

TEST(RichText, AnythingThatIsNotMarkupStaysText) {
    struct Case {
        const char* markup;
        const char* plain;
    };
    // A refused opening tag leaves its closing tag as text too. A valid tag never closed is still
    // taken as markup, and of the three entities &gt; is left undecoded.
    const Case cases[] = {
        {"<b>bold</b>", "<b>bold</b>"},                    // unknown tags
        {"a </color> b", "a </color> b"},                  // closing tag without opener
        {"<color=#12>x</color>", "<color=#12>x</color>"},  // bad colour
        {"<size=-3>x</size>", "<size=-3>x</size>"},        // bad size
        {"<size=abc>x", "<size=abc>x"},
        {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        {"<color=#fff>open to the end", "open to the end"},
        {"tail <", "tail <"},
        {"&amp; &lt; &gt;", "& < &gt;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RichText::PlainText(c.markup), c.plain) << c.markup;
}

TEST(RichText, EscapedPlayerTextReadsBackExactly) {
    const char* nicknames[] = {
        "<color=#ff0000>admin</color>", "a&lt;b", "<size=200>BIG", "x < y & z", "&amp;", "plain"};
    for (const char* nick : nicknames) {
        // One run means no part of the nickname acted as a tag. "a&lt;b" must not come back as
        // "a<b", so the ampersand needs escaping as well.
        const auto runs = RichText::Parse(RichText::Escape(nick));
        ASSERT_EQ(runs.size(), 1U) << nick;
        EXPECT_EQ(runs[0], (TextRun{nick, std::nullopt, std::nullopt})) << nick;
    }
    // Escaped text inside markup keeps the markup's style.
    const auto runs = RichText::Parse("<color=#ffea78>" + RichText::Escape("<b>") + "</color>");
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].text, "<b>");
    EXPECT_EQ(runs[0].color, Color::Rgba8(0xff, 0xea, 0x78));
}

TEST(RichText, ColourForms) {
    EXPECT_EQ(RichText::ParseColor("#ffea78"), Color::Rgba8(0xff, 0xea, 0x78));
    EXPECT_EQ(RichText::ParseColor("#FFEA7880"), Color::Rgba8(0xff, 0xea, 0x78, 0x80));
    EXPECT_EQ(RichText::ParseColor("#f00"), Color::Rgba8(255, 0, 0));
    // Short forms double each digit, so the alpha digit 8 becomes 0x88.
    EXPECT_EQ(RichText::ParseColor("#f008"), Color::Rgba8(255, 0, 0, 0x88));
    EXPECT_EQ(RichText::ParseColor("\"#00ff00\""), Color::Rgba8(0, 255, 0));
    EXPECT_EQ(RichText::ParseColor("White"), Color::Rgba8(255, 255, 255));
    EXPECT_FALSE(RichText::ParseColor("#ggg").has_value());
    // Five digits match none of the accepted lengths of 3, 4, 6 and 8.
    EXPECT_FALSE(RichText::ParseColor("#12345").has_value());
    EXPECT_FALSE(RichText::ParseColor("chartreuse-ish").has_value());
}
