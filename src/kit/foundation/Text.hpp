#pragma once

// Locale-independent text rules shared by every part of Corvane.
// All texts are UTF-8. Nothing here consults the C library's locale, so the
// results are the same under a Turkish (or any other) process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::text {

// True for the Unicode White_Space code points (tab, line feed ... U+3000).
bool isWhiteSpace(char32_t c);

// Removes Unicode white space and line breaks from both ends.
std::string trim(std::string_view s);
// Removes blanks (space and tab only) from both ends.
std::string_view trimBlanks(std::string_view s);

// ASCII-only case mapping: other bytes are left unchanged.
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix);

// Full Unicode case mapping with ICU's root locale ("i" upper-cases to "I").
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// Unicode case-insensitive equality (default case folding).
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Unicode case-insensitive containment (default case folding).
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

// "Read as an integer": an optional sign and decimal digits only, the whole
// text, no overflow. Anything else is no integer.
std::optional<std::int64_t> parseInt64(std::string_view s);
std::optional<std::int32_t> parseInt32(std::string_view s);
// A decimal number with optional sign, digits and one optional fraction part.
std::optional<double> parseDecimal(std::string_view s);

// Locale-independent number formatting: "28.5", never "28,5".
std::string formatFixed(double value, int decimals);
// Shortest text that reads back as the same double ("28.5", "3", "0.1").
std::string formatShortest(double value);

// Splits at every occurrence of `separator`; with `dropEmpty`, empty pieces are left out.
std::vector<std::string_view> split(std::string_view s, char separator, bool dropEmpty);
// Splits into lines at "\n", "\r\n" and "\r"; a trailing line break adds no empty line.
std::vector<std::string_view> splitLines(std::string_view s);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// The text made safe to print on a terminal: every C0 and C1 control character
// (U+0000-U+001F, U+007F-U+009F) except tab becomes a visible escape such as
// "\x1b" or "\x9b", and each invalid UTF-8 sequence becomes U+FFFD. For texts
// that other devices control (a phone's model, serial or log lines), so that
// they cannot move the cursor, clear the screen or retitle the window.
std::string escapeControlCharacters(std::string_view s);

// Number of user-perceived characters (extended grapheme clusters, ICU).
std::size_t characterCount(std::string_view utf8);
// Number of UTF-16 code units the text occupies.
std::size_t utf16Length(std::string_view utf8);

}  // namespace corvane::text
