#pragma once

// Text rules of the mobile core's parsers and engines. Locale-independent:
// case mapping and comparisons use ICU's root locale, never the C library's.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::mobiletext {

// Pieces between runs of Unicode white space. With `maxPieces` > 0 the last
// piece keeps the rest of the text (inner white space included).
std::vector<std::string_view> splitAtWhiteSpace(std::string_view s, std::size_t maxPieces = 0);

// Each word's first letter upper case, the rest lower case ("notes" → "Notes").
std::string capitalizedWords(std::string_view s);

// Locale-aware, case-insensitive ordering (accents still count).
bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b);

}  // namespace corvane::mobiletext
