/*
 * Implements the text helpers on top of the UTF-8 decoder in Utf8.hpp, with ICU for case mapping
 * and character counting. The byte-level helpers (ASCII case, blanks, split, replaceAll) work on
 * raw bytes and return views or copies of the input. The Unicode helpers decode scalars with
 * utf8::next, which turns each ill-formed sequence into U+FFFD. Views returned by trimBlanks,
 * split and splitLines point into the caller's text and live only as long as it does.
 */
#include "kit/foundation/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "kit/foundation/Utf8.hpp"

namespace corvane::text {

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t pos = begin;
        // U+FFFD from an ill-formed sequence is not white space, so trimming stops there.
        if (!isWhiteSpace(utf8::next(s, pos))) break;
        begin = pos;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last scalar.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t pos = start;
        const char32_t c = utf8::next(s, pos);
        // If decoding from start does not end exactly at end, the last bytes are not one
        // well-formed scalar and are kept.
        if (pos != end || !isWhiteSpace(c)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    // last exists here because at least one non-blank character does; the result is a view into s.
    return s.substr(first, last - first + 1);
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

namespace {

enum class CaseOp { lower, upper, fold };

std::string mapCase(std::string_view s, CaseOp op) {
    auto us = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps "i" -> "I" whatever the process locale is.
    switch (op) {
        case CaseOp::lower: us.toLower(icu::Locale::getRoot()); break;
        case CaseOp::upper: us.toUpper(icu::Locale::getRoot()); break;
        // Default folding maps both "Straße" and "STRASSE" to "strasse", so equalsIgnoringCase
        // finds them equal.
        case CaseOp::fold: us.foldCase(); break;
    }
    std::string out;
    us.toUTF8String(out);
    return out;
}

}  // namespace

// ICU's UTF-8 conversion already turns ill-formed bytes into U+FFFD.
std::string lower(std::string_view s) { return mapCase(s, CaseOp::lower); }
std::string upper(std::string_view s) { return mapCase(s, CaseOp::upper); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return mapCase(a, CaseOp::fold) == mapCase(b, CaseOp::fold); }

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    // An empty needle is found at position 0, so it is contained in every text.
    return mapCase(haystack, CaseOp::fold).find(mapCase(needle, CaseOp::fold)) != std::string::npos;
}

std::optional<std::int64_t> parseInt64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // The negative limit is one larger, so "-9223372036854775808" reads while
    // "9223372036854775808" does not.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(s[i] - '0');
        // The check runs before multiplying, so the magnitude never wraps. For the positive limit,
        // 922337203685477580 followed by the digit 8 fails because it exceeds (limit - 8) / 10.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The minimum is returned directly because negating 2^63 as an int64 would overflow.
    if (negative) return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int32_t> parseInt32(std::string_view s) {
    const auto v = parseInt64(s);
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<double> parseDecimal(std::string_view s) {
    std::size_t i = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
    std::size_t digits = 0, dots = 0;
    for (std::size_t j = i; j < s.size(); ++j) {
        if (s[j] >= '0' && s[j] <= '9') ++digits;
        else if (s[j] == '.') ++dots;
        else return std::nullopt;
    }
    // A lone sign, no digits or two dots are refused here; from_chars then rejects anything it
    // does not read to the very end.
    if (digits == 0 || dots > 1) return std::nullopt;
    double value = 0;
    // from_chars does not take a leading '+'.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(begin, s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::string formatFixed(double value, int decimals) {
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // When the fixed text does not fit the 64-byte buffer, the result is "0".
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

std::string formatShortest(double value) {
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

std::vector<std::string_view> split(std::string_view s, char separator, bool dropEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto pos = s.find(separator, start);
        const auto piece = s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
        // Unless dropEmpty is set, empty input yields one empty piece and a trailing separator
        // yields a trailing empty piece; "a,,b" gives "a", "" and "b".
        if (!dropEmpty || !piece.empty()) pieces.push_back(piece);
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return pieces;
}

std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' || s[i] == '\r') {
            lines.push_back(s.substr(start, i - start));
            // A "\r\n" pair ends only one line: "a\r\nb\n" gives "a" and "b", while "\n\n" gives
            // two empty lines.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

std::string escapeControlCharacters(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t start = pos;
        const char32_t c = utf8::next(s, pos);
        // The text is decoded so that two-byte C1 characters such as U+009B are caught. Every
        // escaped value is below 0xA0, so two hex digits suffice.
        if ((c < 0x20 && c != U'\t') || (c >= 0x7F && c <= 0x9F)) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (c == 0xFFFD) {
            utf8::append(out, c);  // also what an ill-formed sequence decodes to
        } else {
            // Other well-formed scalars are copied as their original bytes.
            out.append(s.substr(start, pos - start));
        }
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    // An empty from would match everywhere, so the text is returned unchanged.
    if (from.empty()) return std::string(s);
    std::size_t start = 0;
    while (true) {
        const auto pos = s.find(from, start);
        if (pos == std::string_view::npos) break;
        out.append(s.substr(start, pos - start));
        out.append(to);
        // Matches are non-overlapping and scanned left to right: replacing "aa" in "aaa" by "X"
        // gives "Xa".
        start = pos + from.size();
    }
    out.append(s.substr(start));
    return out;
}

std::size_t characterCount(std::string_view utf8Text) {
    if (utf8Text.empty()) return 0;
    const std::u16string u16 = utf8::toUtf16(utf8Text);
    UErrorCode status = U_ZERO_ERROR;
    // A character break iterator per call keeps this thread-safe; callers count short texts.
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // If ICU cannot create the iterator, the count falls back to the number of UTF-16 units.
    if (U_FAILURE(status)) return u16.size();
    // A read-only alias of u16, which stays alive until counting is done. For example, "e"
    // followed by U+0301 counts as 1.
    icu::UnicodeString us(false, reinterpret_cast<const UChar*>(u16.data()), static_cast<int32_t>(u16.size()));
    it->setText(us);
    std::size_t count = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::size_t utf16Length(std::string_view utf8Text) {
    std::size_t units = 0;
    // Scalars above U+FFFF take a surrogate pair. U+FFFD from ill-formed bytes counts as one unit,
    // matching toUtf16.
    for (std::size_t i = 0; i < utf8Text.size();) units += utf8::next(utf8Text, i) >= 0x10000 ? 2 : 1;
    return units;
}

}  // namespace corvane::text
