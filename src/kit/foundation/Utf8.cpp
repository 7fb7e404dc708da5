/*
 * A strict UTF-8 decoder and encoder built around inspect, which classifies the sequence at one
 * position as well-formed, ill-formed or cut off by the end of the text. isValid, repair,
 * completePrefixLength and next all step through text using its lengths, so they agree on where
 * each sequence ends. next and repair advance by the consumed count, which gives one U+FFFD per
 * maximal ill-formed subpart. toUtf16 and fromUtf16 convert between the encodings and replace bad
 * input with U+FFFD.
 */
#include "kit/foundation/Utf8.hpp"

#include <unicode/utf16.h>

namespace corvane::utf8 {
namespace {

struct Sequence {
    int length;    // bytes of the well-formed sequence; 0 when ill-formed or unfinished
    int consumed;  // bytes that belong to it: the maximal subpart when ill-formed
    bool unfinished;  // the text ends inside an otherwise valid sequence
};

Sequence inspect(std::string_view s, std::size_t pos) {
    // Callers keep pos below s.size().
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {1, 1, false};
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0, C1 and F5 to FF as lead bytes, and stray continuation bytes, fall to the last branch and
    // are ill-formed one byte at a time.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // The narrowed second-byte ranges reject overlong forms (E0, F0), UTF-16 surrogates (ED)
        // and values above U+10FFFF (F4).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (int i = 1; i < len; ++i) {
        // The text ends mid-sequence: E2 82 as the last two bytes gives {0, 2, true}.
        if (pos + i >= s.size()) return {0, i, true};
        const auto b = static_cast<unsigned char>(s[pos + i]);
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        // Only the bytes before the bad one are consumed: E2 followed by "A" consumes one byte and
        // leaves "A" to decode next.
        if (b < l || b > h) return {0, i, false};
    }
    return {len, len, false};
}

}  // namespace

bool isValid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence q = inspect(bytes, i);
        if (q.length == 0) return false;
        i += static_cast<std::size_t>(q.length);
    }
    return true;
}

std::string repair(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence q = inspect(bytes, i);
        if (q.length > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(q.length)));
        } else {
            // One U+FFFD per maximal ill-formed subpart, as ICU and browsers decode.
            out.append("\xEF\xBF\xBD");
        }
        i += static_cast<std::size_t>(q.consumed);
    }
    return out;
}

std::size_t completePrefixLength(std::string_view bytes) {
    // Only the last three bytes can belong to an unfinished sequence.
    const std::size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // An ill-formed but complete byte is not cut off; only a valid start that lacks its
        // remaining bytes is.
        if (b >= 0xC2 && b <= 0xF4 && inspect(bytes, i).unfinished) return i;
    }
    return bytes.size();
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so the UTF-8 size is an upper bound.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = next(utf8, i);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (U16_IS_LEAD(c) && i + 1 < utf16.size() && U16_IS_TRAIL(utf16[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, utf16[i + 1]);
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        append(out, c);
    }
    return out;
}

// Expects a scalar no greater than U+10FFFF; next and fromUtf16 only produce such values.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

char32_t next(std::string_view s, std::size_t& pos) {
    const Sequence q = inspect(s, pos);
    const int n = q.length;
    if (n == 0) {
        pos += static_cast<std::size_t>(q.consumed);
        return 0xFFFD;
    }
    const auto b0 = static_cast<unsigned char>(s[pos]);
    char32_t c;
    switch (n) {
        case 1: c = b0; break;
        case 2: c = b0 & 0x1F; break;
        case 3: c = b0 & 0x0F; break;
        default: c = b0 & 0x07; break;
    }
    // Each continuation byte adds its low six bits.
    for (int i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    pos += static_cast<std::size_t>(n);
    return c;
}

}  // namespace corvane::utf8
