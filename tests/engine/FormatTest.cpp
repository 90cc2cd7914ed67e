/*
 * Compares formatted strings with the expected text, first for placeholders that can be filled and
 * then for ones that must stay as written.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Format.h"

namespace {

using engine::Format;

TEST(Format, Placeholders) {
    struct Case {
        std::string got;
        std::string want;
    };
    // "00" sets a minimum of two digits, with the sign extra: -5 gives "-05" and 123 stays whole.
    // A width of 4 aligns right, -3 aligns left. As a double, 2.675 lies slightly below its
    // decimal value, so "2.68" needs rounding by the decimal digits.
    const Case cases[] = {
        {Format("lv. {0}", 12), "lv. 12"},
        {Format("{0:00}", 5), "05"},
        {Format("{0:00}", 123), "123"},
        {Format("{0:00}", -5), "-05"},
        {Format("<size=24>{1:00}</size>", 1, 7), "<size=24>07</size>"},
        {Format("{0}/{1}", 3, 10), "3/10"},
        {Format("{0:00}:{1:00}.<size=28>{2:00}</size>", 1, 5, 9), "01:05.<size=28>09</size>"},
        {Format("Cell {0}", 224), "Cell 224"},
        {Format("{0}%", 50), "50%"},
        {Format("{0}", 1.5), "1.5"},
        {Format("{0}", 0.1F), "0.1"},
        {Format("{0}", 3.0), "3"},
        {Format("{0:0.00}", 2.675), "2.68"},
        {Format("{0:F1}", 0.05), "0.1"},
        {Format("{0:N0}", 1234567), "1,234,567"},
        {Format("{0:D3}", 7), "007"},
        {Format("{0:#,##0}", 1234), "1,234"},
        {Format("{0,4}|{1,-3}|", 7, 8), "   7|8  |"},
        {Format("{0}", "text"), "text"},
        {Format("{0}", true), "True"},
        {Format("{{0}} {0}", 1), "{0} 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(Format, MissingOrBrokenPlaceholdersStayAsWritten) {
    // Only the placeholder without an argument stays; the one before it is still filled.
    EXPECT_EQ(Format("{0}/{1}", 3), "3/{1}");
    EXPECT_EQ(Format("{2:00}"), "{2:00}");
    EXPECT_EQ(Format("{x} {0", 1), "{x} {0");
    EXPECT_EQ(Format("{0:D2}", 1.5), "{0:D2}");  // integer format on a float
    EXPECT_EQ(Format("no placeholders"), "no placeholders");
}

}  // namespace
