/*
 * Converts text to lower or upper case, taking the ASCII-only routines when every byte is below
 * 0x80 and the full Unicode routines otherwise.
 */
#include "core/companion/CompanionTextCase.hpp"

#include <algorithm>

#include "kit/foundation/Text.hpp"

namespace corvane {
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowerCased(std::string_view text) { return isAscii(text) ? text::asciiLower(text) : text::lower(text); }

std::string upperCased(std::string_view text) { return isAscii(text) ? text::asciiUpper(text) : text::upper(text); }

}  // namespace corvane
