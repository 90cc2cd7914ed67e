/*
 * Checks small pure parsers for system version, locale and web address, plus the refusal path of
 * opening a browser; no accepted address is actually opened.
 */
#include "platform/local/SystemFacts.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::SystemFacts;

// VERSION_ID is preferred and loses its quotes, VERSION is the fallback, and with neither there is
// no value.
TEST(SystemFacts, OsReleaseVersion) {
    EXPECT_EQ(OsReleaseVersion("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n"), "12");
    EXPECT_EQ(OsReleaseVersion("NAME=Arch\nVERSION=rolling\n"), "rolling");
    EXPECT_EQ(OsReleaseVersion("NAME=Arch\n"), std::nullopt);
}

TEST(SystemFacts, LocaleNames) {
    struct Case {
        const char* name;
        const char* language;
        const char* country;
    };
    // The encoding after the dot and the modifier after the at sign are dropped; C and POSIX name
    // no language.
    for (const Case c : {Case{"de_DE.UTF-8", "de", "DE"}, Case{"ko_KR", "ko", "KR"}, Case{"en", "en", ""},
                         Case{"C.UTF-8", "", ""}, Case{"POSIX", "", ""}, Case{"sr_RS@latin", "sr", "RS"}}) {
        const Locale l = ParseLocaleName(c.name);
        EXPECT_EQ(l.language, c.language) << c.name;
        EXPECT_EQ(l.country, c.country) << c.name;
    }
    EXPECT_EQ(LanguageName("ko"), "Korean");
    EXPECT_EQ(LanguageName("xx"), "Unknown");
}

TEST(SystemFacts, OnlyWebAddressesReachTheBrowser) {
    for (const char* ok : {"https://quillmere.example/play", "http://localhost:8080/x?y=1"}) {
        EXPECT_TRUE(IsWebAddress(ok)) << ok;
    }
    // Among the refusals are a missing host, whitespace inside the address, an upper-case scheme
    // and text that looks like a command-line option.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "https:///path",
                            "https://a b", "https://a\nb", "--help", "HTTPS://x", "ftp://x", ""}) {
        EXPECT_FALSE(IsWebAddress(bad)) << bad;
        std::string error;
        EXPECT_FALSE(OpenInBrowser(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
