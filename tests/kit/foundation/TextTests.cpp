/*
 * Checks the text helpers. They cover Unicode White_Space trimming, and case mapping and number
 * formatting that ignore the process locale. They also cover strict integer and decimal parsing
 * that returns nullopt on any malformed input, and splitting by line or by delimiter. Further
 * checks cover counting user-perceived characters and UTF-16 units, and escaping control
 * characters as \xNN before text reaches a terminal.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "kit/foundation/Text.hpp"

using namespace corvane;

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
    // No-break space, ideographic space and the paragraph separator count as White_Space and are
    // removed from either end.
    EXPECT_EQ(text::trim(" \t\r\n abc \u00A0\u3000\u2029"), "abc");
    EXPECT_EQ(text::trim("\u200Babc"), "\u200Babc");  // zero-width space is not White_Space
    EXPECT_EQ(text::trim("   "), "");
    EXPECT_EQ(text::trim("a b"), "a b");
    // trimBlanks removes only spaces and tabs, so the newline before the trailing tab stays.
    EXPECT_EQ(text::trimBlanks(" \t a\n\t "), "a\n");
}

TEST(Text, CaseMappingIgnoresTheProcessLocale) {
    // A Turkish process locale must not turn "i" into a dotted capital.
    std::setlocale(LC_ALL, "tr_TR.UTF-8");
    EXPECT_EQ(text::upper("istanbul"), "ISTANBUL");
    EXPECT_EQ(text::lower("ISTANBUL"), "istanbul");
    EXPECT_EQ(text::asciiUpper("mixed İ"), "MIXED İ");
    EXPECT_EQ(text::upper("çğış"), "ÇĞIŞ");
    // Full case folding makes ß match SS.
    EXPECT_TRUE(text::equalsIgnoringCase("Straße", "STRASSE"));
    EXPECT_TRUE(text::containsIgnoringCase("Your CODE is", "code"));
    // The decimal point stays '.' whatever the locale says.
    EXPECT_EQ(text::formatFixed(28.5, 1), "28.5");
    // Restoring the C locale keeps later tests from running under the Turkish one.
    std::setlocale(LC_ALL, "C");
}

TEST(Text, ReadsIntegersStrictly) {
    struct Case {
        const char* input;
        std::optional<std::int64_t> expected;
    };
    // A lone sign, surrounding spaces, fractions, hex prefixes and values one past the int64 range
    // are rejected; a leading plus is accepted.
    const Case cases[] = {
        {"0", 0},
        {"+42", 42},
        {"-17", -17},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"١٢", std::nullopt},  // Arabic-Indic digits are not decimal digits here
    };
    for (const auto& c : cases) EXPECT_EQ(text::parseInt64(c.input), c.expected) << c.input;
    EXPECT_EQ(text::parseInt32("2147483648"), std::nullopt);
    // The most negative int32 is accepted, while its positive counterpart on the previous check is
    // one past the maximum.
    EXPECT_EQ(text::parseInt32("-2147483648"), std::numeric_limits<std::int32_t>::min());
}

TEST(Text, ReadsDecimals) {
    EXPECT_EQ(text::parseDecimal("28.5"), 28.5);
    EXPECT_EQ(text::parseDecimal("-3"), -3.0);
    // A sign and a missing integer part are allowed; a comma, a second point, a lone point and an
    // exponent are not.
    EXPECT_EQ(text::parseDecimal("+.5"), 0.5);
    EXPECT_EQ(text::parseDecimal("1,5"), std::nullopt);
    EXPECT_EQ(text::parseDecimal("1.2.3"), std::nullopt);
    EXPECT_EQ(text::parseDecimal("."), std::nullopt);
    EXPECT_EQ(text::parseDecimal("1e5"), std::nullopt);
}

TEST(Text, SplitsLinesAndPieces) {
    // "\r\n", "\n" and a lone "\r" each end a line, and the final "\n" adds no empty line, giving
    // five lines: a, b, "", c, d.
    const auto lines = text::splitLines("a\r\nb\n\nc\rd\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[4], "d");
    // With true, empty pieces are dropped; with false, ":a::b:" yields five pieces: empty at both
    // ends and in the middle.
    EXPECT_EQ(text::split(":a::b:", ':', true), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(text::split(":a::b:", ':', false).size(), 5u);
    // Matches are replaced left to right without overlap, so "..." becomes "_" followed by a
    // leftover ".".
    EXPECT_EQ(text::replaceAll("a..b...c", "..", "_"), "a_b_.c");
}

TEST(Text, CountsCharactersAndUtf16Units) {
    // characterCount counts user-perceived characters, so a base letter with its combining mark
    // counts once.
    EXPECT_EQ(text::characterCount("e\u0301"), 1u);        // e + combining acute
    EXPECT_EQ(text::characterCount("👍🏽ab"), 3u);           // emoji with skin tone
    // The emoji needs a surrogate pair, two UTF-16 units, plus one for "a".
    EXPECT_EQ(text::utf16Length("👍a"), 3u);
    EXPECT_EQ(text::characterCount(""), 0u);
}

TEST(Text, EscapesControlCharactersForTheTerminal) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Pixel 8", "Pixel 8"},
        {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},  // clear screen, window title
        {"a\tb", "a\tb"},                                            // tab stays
        {"line\nnext\r", "line\\x0anext\\x0d"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"\u009b31m C1 CSI \u0085", "\\x9b31m C1 CSI \\x85"},      // C1 controls as characters
        {"raw \x9b" "byte", "raw \uFFFD" "byte"},                   // an invalid byte is no control
        {"çalışıyor \u00a0\u200b👍", "çalışıyor \u00a0\u200b👍"},  // other characters stay
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::escapeControlCharacters(c.in), c.out) << c.in;
}
