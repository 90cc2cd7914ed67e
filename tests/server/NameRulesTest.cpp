#include <gtest/gtest.h>

#include "service/NameRules.h"

namespace {

std::string Accepted(const std::string& raw) {
    const auto result = NameRules::Check(raw);
    if (const auto* name = std::get_if<std::string>(&result)) return *name;
    return "<refused: " + std::get<NameRules::Refusal>(result).reason + ">";
}

TEST(NameRules, TrimsAndKeepsWhatIsWritten) {
    EXPECT_EQ(Accepted("  Ann \t"), "Ann");
    EXPECT_EQ(Accepted("\xe3\x80\x80"
                       "Ann"
                       "\xc2\xa0"),
              "Ann");  // ideographic and no-break spaces
    EXPECT_EQ(Accepted("a b"), "a b");
    EXPECT_EQ(Accepted("<size=24>x</size>"), "<size=24>x</size>");
    EXPECT_EQ(Accepted("G"), "G");
    EXPECT_EQ(Accepted("*G"), "*G");
    EXPECT_EQ(Accepted("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");  // one emoji = one character
}

TEST(NameRules, Refuses) {
    const std::string refused[] = {
        "",
        " ",
        std::string(21, 'a'),
        "G*",
        "G*x",
        "x\ny",
        std::string("a\0b", 3),
        "\x1b[31m",
        "\xc0\xaf",          // overlong '/'
        "\xed\xa0\x80",      // surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xe2\x82",          // cut short
        "\x80",
    };
    for (const auto& name : refused) EXPECT_EQ(Accepted(name).rfind("<refused", 0), 0u) << name;
}

TEST(NameRules, PlaceholdersCannotBeFakedWithLookalikesOrInvisibleCharacters) {
    const std::string fakes[] = {
        "\xef\xbc\xa7\xef\xbc\x8a" "12345678",  // full-width G and asterisk
        "G\xe2\x80\x8b*12345678",                 // zero-width space between
        "\xe2\x80\x8bG*12345678",                 // zero-width space before
        "\xc2\xad" "G*1",                          // soft hyphen before
        "\xf0\x9d\x90\x86*1",                     // mathematical bold G
        "\xe2\x81\xa0\xe2\x80\x8c",            // only invisible characters
    };
    for (const auto& name : fakes) EXPECT_EQ(Accepted(name).rfind("<refused", 0), 0u) << name;
    // Direction controls are refused anywhere in a name.
    const std::string directions[] = {
        "abc\xe2\x80\xae" "def",  // RIGHT-TO-LEFT OVERRIDE
        "\xe2\x81\xa6x",          // LEFT-TO-RIGHT ISOLATE
        "a\xe2\x80\x8f",          // RIGHT-TO-LEFT MARK
        "a\xe2\x80\xa8" "b",      // LINE SEPARATOR
    };
    for (const auto& name : directions) EXPECT_EQ(Accepted(name).rfind("<refused", 0), 0u) << name;
    // Names that only contain such characters where they belong are kept as written.
    const std::string family = "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";  // woman ZWJ girl
    EXPECT_EQ(Accepted(family), family);
    EXPECT_EQ(Accepted("\xef\xbc\xa7ood"), "\xef\xbc\xa7ood");  // full-width G, no asterisk
    EXPECT_EQ(Accepted("G-*1"), "G-*1");
}

}  // namespace
