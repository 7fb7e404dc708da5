/*
 * Splits, title-cases and orders UTF-8 text by Unicode rules. White space is found by decoding
 * code points one at a time, and case mapping and ordering go through ICU's root locale.
 */
#include "mobile/MobileText.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane::mobiletext {

// The returned pieces are views into s and must not outlive it. Example with maxPieces 2: "a  b c"
// gives "a", then "b c". Leading and trailing white space is dropped, except that the last piece
// keeps whatever follows it.
std::vector<std::string_view> splitAtWhiteSpace(std::string_view s, std::size_t maxPieces) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Skip white space.
        std::size_t start = pos;
        while (start < s.size()) {
            std::size_t next = start;
            if (!text::isWhiteSpace(utf8::next(s, next))) break;
            start = next;
        }
        // Only white space is left, or s was empty, so no further piece is added.
        if (start >= s.size()) break;
        if (maxPieces > 0 && pieces.size() + 1 == maxPieces) {
            pieces.push_back(s.substr(start));
            break;
        }
        std::size_t end = start;
        while (end < s.size()) {
            std::size_t next = end;
            if (text::isWhiteSpace(utf8::next(s, next))) break;
            end = next;
        }
        pieces.push_back(s.substr(start, end - start));
        pos = end;
    }
    return pieces;
}

std::string capitalizedWords(std::string_view s) {
    const std::u16string utf16 = utf8::toUtf16(s);
    // This is a read-only alias of the UTF-16 buffer. With a null break iterator, toTitle finds
    // word boundaries with a word break iterator.
    icu::UnicodeString value(false, utf16.data(), static_cast<int32_t>(utf16.size()));
    value.toTitle(nullptr, icu::Locale::getRoot());
    return utf8::fromUtf16(std::u16string_view(value.getBuffer(), static_cast<std::size_t>(value.length())));
}

bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b) {
    // Collators are not shared between threads: each thread gets its own.
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        // At SECONDARY strength, texts that differ only in case compare equal, while accent
        // differences still order them.
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    // Without a collator, this falls back to plain byte order of the lower-cased texts.
    if (!collator) return text::lower(a) < text::lower(b);
    UErrorCode status = U_ZERO_ERROR;
    const auto order = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                             icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // A failed comparison answers false both ways, as if the texts were equal.
    return U_SUCCESS(status) && order == UCOL_LESS;
}

}  // namespace corvane::mobiletext
