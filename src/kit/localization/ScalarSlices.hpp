#pragma once

// Catalog templates count their literals and index them in Unicode scalars
// (code points). A literal that starts (or ends) a text then always shares
// its first (or last) scalars with it, so index and lookup agree.

#include <cstddef>
#include <string_view>

namespace corvane::scalars {

inline bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `n` scalars of `s` (all of it when shorter).
inline std::string_view prefix(std::string_view s, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < s.size() && count < n; ++count) {
        ++pos;
        while (pos < s.size() && isContinuation(s[pos])) ++pos;
    }
    return s.substr(0, pos);
}

// The last `n` scalars of `s` (all of it when shorter).
inline std::string_view suffix(std::string_view s, std::size_t n) {
    std::size_t pos = s.size();
    for (std::size_t count = 0; pos > 0 && count < n; ++count) {
        --pos;
        while (pos > 0 && isContinuation(s[pos])) --pos;
    }
    return s.substr(pos);
}

// Counted the way `prefix` steps, so prefix(s, count(s)) is all of `s`.
inline std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) {
        ++pos;
        while (pos < s.size() && isContinuation(s[pos])) ++pos;
    }
    return n;
}

}  // namespace corvane::scalars
