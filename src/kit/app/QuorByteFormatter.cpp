/*
 * Formats byte counts with decimal, 1000-based units, moving to the next unit at each power of
 * 1000.
 */
#include "kit/app/QuorByteFormatter.hpp"

#include "kit/foundation/Text.hpp"

namespace corvane::QuorByteFormatter {

std::string format(std::int64_t bytes) {
    const std::int64_t count = bytes < 0 ? 0 : bytes;
    const auto value = static_cast<double>(count);
    if (count < 1000) return std::to_string(count) + " B";
    // 1500 bytes gives "1.5 KB". Counts below a gigabyte get one decimal and larger ones get two.
    if (count < 1'000'000) return text::formatFixed(value / 1e3, 1) + " KB";
    if (count < 1'000'000'000) return text::formatFixed(value / 1e6, 1) + " MB";
    if (count < 1'000'000'000'000) return text::formatFixed(value / 1e9, 2) + " GB";
    return text::formatFixed(value / 1e12, 2) + " TB";
}

}  // namespace corvane::QuorByteFormatter
