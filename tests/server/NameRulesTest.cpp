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

}  // namespace
