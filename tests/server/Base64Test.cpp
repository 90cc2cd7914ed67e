/*
 * Checks that encoding and decoding undo each other and that malformed text gives no value, while
 * empty text decodes to empty bytes.
 */
#include <gtest/gtest.h>

#include "api/Base64.h"

namespace {

TEST(Base64, RoundTripsEveryLengthAndByte) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << "length " << i;
        // 37 is odd, so the first 256 steps produce each byte value once.
        bytes.push_back(static_cast<char>((i * 37) & 0xff));
    }
    EXPECT_EQ(EncodeBase64("{\"a\":1}"), "eyJhIjoxfQ==");
}

TEST(Base64, RefusesAnythingButStrictPaddedText) {
    const char* bad[] = {"a", "ab", "abc", "ab=c", "a===", "====", "ab==cd==", "ab\ncd==", "ab-_", "ab c"};
    for (const char* text : bad) EXPECT_FALSE(DecodeBase64(text).has_value()) << text;
    EXPECT_EQ(DecodeBase64("Zm9vYg=="), "foob");
    EXPECT_EQ(DecodeBase64("Zm9vYmE="), "fooba");
    EXPECT_EQ(DecodeBase64(""), "");
}

}  // namespace
