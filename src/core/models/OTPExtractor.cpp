/*
 * Finds a one-time code in notification text, working on a UTF-16 copy of the trimmed input in
 * three stages. A number after "G-" or "G " wins at once. Otherwise, if a keyword occurs anywhere,
 * a code split into 3 + 3 digits is joined and returned. Otherwise every free-standing run of 4 to
 * 8 digits that does not look like a year or an amount is scored, and the best is kept. Calls
 * share only the patterns, which are compiled once.
 */
#include "core/models/OTPExtractor.hpp"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane::OTPExtractor {
namespace {

using icu::UnicodeString;

// Matched as substrings of the lower-cased text, also inside longer words.
constexpr std::array<std::u16string_view, 31> keywords = {
    u"code",     u"otp",      u"verification", u"verify",   u"passcode",        u"pin",      u"2fa",
    u"mfa",      u"token",    u"security",     u"login",    u"sign-in",         u"signin",   u"one-time",
    u"onetime",  u"auth",     u"confirm",      u"confirmation", u"kod",         u"kodu",     u"kodunuz",
    u"doğrulama", u"dogrulama", u"şifre",     u"sifre",    u"onay",            u"güvenlik", u"guvenlik",
    u"tek kullanımlık", u"giriş", u"giris",
};

// Compared with the lower-cased, blank-trimmed text just after a number (as a prefix) or just
// before it (as a suffix).
constexpr std::array<std::u16string_view, 8> currencyMarkers = {u"$", u"€", u"£", u"₺", u"tl", u"usd", u"eur", u"try"};

// A year-like number right after one of these is still a code ("PIN: 2024").
constexpr std::array<std::u16string_view, 4> codeLabels = {u"pin:", u"code:", u"kod:", u"otp:"};

// A half-open span [start, end) of UTF-16 units in the searched text, as the matcher reports it.
struct Range {
    int32_t start = 0;
    int32_t end = 0;
};

// A member is null when its pattern failed to compile; extract then returns nothing for every
// input.
struct Patterns {
    std::unique_ptr<icu::RegexPattern> prefixed;
    std::unique_ptr<icu::RegexPattern> split;
    std::unique_ptr<icu::RegexPattern> plain;
};

std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
                                   0, parseError, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

// Compiled once; a RegexPattern may be shared between threads, each call makes its own matcher.
const Patterns& patterns() {
    // prefixed takes 4 to 8 digits after a G and a dash or space, at the start or after
    // whitespace. split takes two groups of three digits joined by a dash or blank, so "(123 456)"
    // gives "123" and "456". plain takes 4 to 8 digits that touch no other digit, slash, dash or
    // decimal part, and have no sign or currency symbol right before them.
    static const Patterns compiled{
        compile(R"((?:^|\s)[Gg][- ](\d{4,8})\b)"),
        compile(R"((?:^|[\s:(\[])(\d{3})[-\s](\d{3})(?:$|[\s.,)\]]))"),
        compile(R"((?<![\d/\-+.$€£₺])(\d{4,8})(?![\d/\-]|(?:[.,]\d)))"),
    };
    return compiled;
}

// Gives a read-only UnicodeString over the view's units without copying them. The needles are
// static constants, so they outlive every alias.
UnicodeString alias(std::u16string_view s) {
    return UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));
}

bool containsAny(const UnicodeString& haystack, std::span<const std::u16string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::u16string_view needle) { return haystack.indexOf(alias(needle)) >= 0; });
}

UnicodeString lowerCased(UnicodeString s) {
    s.toLower(icu::Locale::getRoot());
    return s;
}

// Spaces and tabs removed from both ends.
UnicodeString trimmedBlanks(const UnicodeString& s) {
    int32_t start = 0;
    int32_t end = s.length();
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(s.charAt(start))) ++start;
    while (end > start && blank(s.charAt(end - 1))) --end;
    return UnicodeString(s, start, end - start);
}

// The first match's listed groups joined; nothing when a group took no part or all are empty.
std::optional<UnicodeString> firstMatch(const UnicodeString& text, const icu::RegexPattern& pattern,
                                        std::initializer_list<int32_t> groups) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    UnicodeString joined;
    for (const int32_t group : groups) {
        if (matcher->start(group, status) < 0 || U_FAILURE(status)) return std::nullopt;
        joined += matcher->group(group, status);
    }
    if (U_FAILURE(status) || joined.isEmpty()) return std::nullopt;
    return joined;
}

// A 4-digit value from 1990 to 2039 counts as a year unless a label from codeLabels appears in the
// 8 units before it, so "in 2024" is dropped and "PIN: 2024" is kept. A match is also rejected as
// an amount when a currency marker starts the next 8 units after blanks, as in "2500 TL", or ends
// the 5 units before it, as in "$ 1500".
bool isLikelyNonOTP(const UnicodeString& code, Range range, const UnicodeString& text) {
    if (code.countChar32() == 4) {
        std::string ascii;
        code.toUTF8String(ascii);
        const auto value = text::parseInt64(ascii);
        if (value && *value >= 1990 && *value <= 2039) {
            const int32_t from = std::max(0, range.start - 8);
            if (!containsAny(lowerCased(UnicodeString(text, from, range.start - from)), codeLabels)) return true;
        }
    }
    if (range.end < text.length()) {
        const UnicodeString after = lowerCased(trimmedBlanks(UnicodeString(text, range.end, 8)));
        const bool amount = std::any_of(currencyMarkers.begin(), currencyMarkers.end(),
                                        [&](std::u16string_view marker) { return after.startsWith(alias(marker)); });
        if (amount) return true;
    }
    if (range.start > 0) {
        const int32_t from = std::max(0, range.start - 5);
        const UnicodeString before = lowerCased(trimmedBlanks(UnicodeString(text, from, range.start - from)));
        const bool amount = std::any_of(currencyMarkers.begin(), currencyMarkers.end(),
                                        [&](std::u16string_view marker) { return before.endsWith(alias(marker)); });
        if (amount) return true;
    }
    return false;
}

// `range` was found in the original text; it is applied to the lower-cased text as it is.
bool hasNearbyKeyword(Range range, const UnicodeString& lowered) {
    // The window spans 36 units before the match and 24 after it. Both ends are clamped to the
    // length of lowered, in case lower-casing changed that length.
    const int32_t start = std::min(std::max(0, range.start - 36), lowered.length());
    const int32_t end = std::min(lowered.length(), range.end + 24);
    if (end <= start) return false;
    return containsAny(UnicodeString(lowered, start, end - start), keywords);
}

// Six digits score highest, then 4 to 5, then 7 to 8. A keyword anywhere in the text adds 10 to
// each score, so six digits get 15 instead of 5.
int baseScore(int32_t digits, bool textHasKeyword) {
    if (digits == 6) return textHasKeyword ? 15 : 5;
    if (digits <= 5) return textHasKeyword ? 13 : 3;
    return textHasKeyword ? 12 : 2;
}

std::string utf8Of(const UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

std::optional<std::string> extract(std::string_view input) {
    const Patterns& compiled = patterns();
    if (!compiled.prefixed || !compiled.split || !compiled.plain) return std::nullopt;

    const std::string trimmed = text::trim(input);
    if (trimmed.empty()) return std::nullopt;
    const std::u16string units = utf8::toUtf16(trimmed);
    const UnicodeString text(units.data(), static_cast<int32_t>(units.size()));

    // A prefixed code is taken without any keyword check or scoring.
    if (auto code = firstMatch(text, *compiled.prefixed, {1})) return utf8Of(*code);

    const UnicodeString lowered = lowerCased(text);
    // The keyword may be anywhere in the lower-cased text. Its presence decides whether split
    // codes are tried, raises every base score and lifts the final six-digit check.
    const bool textHasKeyword = containsAny(lowered, keywords);
    if (textHasKeyword) {
        // Groups 1 and 2 are concatenated, so "123-456" returns "123456".
        if (auto code = firstMatch(text, *compiled.split, {1, 2})) return utf8Of(*code);
    }

    struct Candidate {
        UnicodeString code;
        int score = 0;
    };
    std::optional<Candidate> best;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled.plain->matcher(text, status));
    if (U_FAILURE(status)) return std::nullopt;
    // Walks every plain match from left to right. An ICU error ends the walk but keeps the best
    // candidate found so far.
    while (matcher->find(status) && U_SUCCESS(status)) {
        const Range range{matcher->start(1, status), matcher->end(1, status)};
        if (U_FAILURE(status) || range.start < 0) break;
        UnicodeString code = matcher->group(1, status);
        if (U_FAILURE(status)) break;
        if (isLikelyNonOTP(code, range, text)) continue;
        int score = baseScore(code.countChar32(), textHasKeyword);
        // In "Your login code is 482913, order 12345" the first number scores 15 + 8 = 23. The
        // second scores 13 + 8 = 21, because its 36-unit window still reaches "code".
        if (hasNearbyKeyword(range, lowered)) score += 8;
        // Strictly greater: among equal scores the earliest stays.
        if (!best || score > best->score) best = Candidate{std::move(code), score};
    }
    if (!best) return std::nullopt;
    if (textHasKeyword) return utf8Of(best->code);

    // Without any keyword only a six-digit number in a short text is trusted. The character
    // count cannot exceed the UTF-16 length, so the break iterator runs only for longer texts.
    const bool shortText = text.length() <= 40 || text::characterCount(trimmed) <= 40;
    // A lone "482913" in a short text is returned, but "4829", or the same six digits in a
    // 200-character message with no keyword, is not.
    if (best->code.countChar32() == 6 && shortText) return utf8Of(best->code);
    return std::nullopt;
}

}  // namespace corvane::OTPExtractor
