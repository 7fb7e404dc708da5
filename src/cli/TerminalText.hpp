#pragma once

// Texts from phones and other applications end up on a terminal: control
// characters (escape sequences, line breaks) are shown as spaces, so such a
// text can neither steer the terminal nor forge further output lines.

#include <string>
#include <string_view>

#include "kit/foundation/Utf8.hpp"

namespace corvane::cli {

inline std::string terminalLine(std::string_view text) {
    const std::string repaired = utf8::repair(text);
    std::string line;
    std::size_t pos = 0;
    while (pos < repaired.size()) {
        const std::size_t start = pos;
        const char32_t c = utf8::next(repaired, pos);
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        if (control) line += ' ';
        else line.append(repaired, start, pos - start);
    }
    return line;
}

}  // namespace corvane::cli
