#include <gtest/gtest.h>

#include "kit/foundation/Utf8.hpp"

using namespace corvane;

TEST(Utf8, ValidatesAndRepairs) {
    EXPECT_TRUE(utf8::isValid("héllo 👍"));
    EXPECT_FALSE(utf8::isValid("\xC0\xAF"));          // overlong slash
    EXPECT_FALSE(utf8::isValid("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(utf8::isValid("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_EQ(utf8::repair("a\xFF" "b"), "a\uFFFD" "b");
    // A truncated sequence is one replacement, not one per byte.
    EXPECT_EQ(utf8::repair("a\xE2\x82"), "a\uFFFD");
    EXPECT_EQ(utf8::repair("\xE2\x82" "a"), "\uFFFD" "a");
}

TEST(Utf8, CompletePrefixKeepsUnfinishedTail) {
    const std::string euro = "\xE2\x82\xAC";
    EXPECT_EQ(utf8::completePrefixLength("ab" + euro.substr(0, 2)), 2u);
    EXPECT_EQ(utf8::completePrefixLength("ab" + euro), 5u);
    EXPECT_EQ(utf8::completePrefixLength("ab\xFF"), 3u);  // garbage never stalls a stream
    EXPECT_EQ(utf8::completePrefixLength("\xF0\x9F\x91"), 0u);
}

TEST(Utf8, ConvertsToAndFromUtf16) {
    const std::string s = "Çay 👍";
    EXPECT_EQ(utf8::fromUtf16(utf8::toUtf16(s)), s);
    EXPECT_EQ(utf8::toUtf16("👍").size(), 2u);
    EXPECT_EQ(utf8::fromUtf16(u"\xD800"), "\uFFFD");  // lone surrogate
}
