#pragma once

// Copy steps shared by the LZVN and LZFSE decoders. Both write whole 8-byte
// words and may therefore store up to 7 bytes past the end of the copy; the
// callers keep that much slack after their output.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane::lzcopy {

inline constexpr std::size_t kSlack = 16;

// Copies `n` bytes; reads up to 7 bytes past `src + n`.
inline void copyWords(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) std::memcpy(dst + i, src + i, 8);
}

// Repeats the `n` bytes that start `distance` bytes before `dst` (the regions
// may overlap: a short distance repeats a pattern). 1 <= distance.
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t n) {
    if (distance >= 8) {
        copyWords(dst, dst - distance, n);
        return;
    }
    // The output repeats with period `distance`, so any multiple of it is a
    // valid distance once that far back lies inside the repeated region. Take
    // the first multiple of at least 8 and copy words from there.
    const std::size_t period = distance * ((8 + distance - 1) / distance);
    const std::size_t head = period - distance < n ? period - distance : n;
    for (std::size_t i = 0; i < head; ++i) dst[i] = *(dst + i - distance);
    if (head < n) copyWords(dst + head, dst + head - period, n - head);
}

}  // namespace corvane::lzcopy
