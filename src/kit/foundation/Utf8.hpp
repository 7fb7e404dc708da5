#pragma once

// UTF-8 validation, repair and conversion to and from UTF-16 (ICU's UChar).

#include <string>
#include <string_view>

namespace corvane::utf8 {

bool isValid(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each invalid sequence by U+FFFD.
std::string repair(std::string_view bytes);

// Length of the longest prefix that does not end inside an unfinished
// multi-byte sequence. Bytes after it may complete in the next chunk of a
// stream; a caller carries them over. Invalid bytes never make the prefix
// shorter, so a stream of garbage does not stall.
std::size_t completePrefixLength(std::string_view bytes);

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// Appends the UTF-8 encoding of a Unicode scalar.
void append(std::string& out, char32_t scalar);

// Decodes the scalar that starts at `pos` and advances `pos` past it.
// An ill-formed sequence decodes as one U+FFFD, as `repair` counts it.
char32_t next(std::string_view s, std::size_t& pos);

}  // namespace corvane::utf8
