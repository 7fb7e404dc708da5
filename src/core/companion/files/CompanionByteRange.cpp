/*
 * Reads a single "bytes=" range from a Range field against a file size. It gives a start and
 * length, an unsatisfiable mark, or the whole file when the field is unusable.
 */
#include "core/companion/files/CompanionByteRange.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Decimal digits only; values beyond 64 bits saturate, which only ever means "beyond the file".
std::optional<std::uint64_t> digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // For a digit d, value*10+d overflows exactly when value > (max-d)/10, so a run of twenty
        // 9s settles at the maximum instead of wrapping.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return value;
}

}  // namespace

CompanionByteRange CompanionByteRange::select(std::string_view rangeField, std::uint64_t size) {
    constexpr std::string_view unit = "bytes=";
    const std::string_view field = text::trimBlanks(rangeField);
    if (field.size() < unit.size() || !text::equalsIgnoringAsciiCase(field.substr(0, unit.size()), unit)) return {};
    const std::string_view spec = text::trimBlanks(field.substr(unit.size()));
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
    const auto first = digits(spec.substr(0, dash));
    const auto last = digits(spec.substr(dash + 1));
    if (dash == 0) {
        // "-N": the last N bytes.
        if (!last) return {};
        // A zero-byte suffix, or any suffix of an empty file, is unsatisfiable.
        if (*last == 0 || size == 0) return {Kind::unsatisfiable, 0, 0};
        const auto length = std::min(*last, size);
        // Size 1000 with "-100" gives first 900, length 100; "-5000" gives the whole 1000 from 0.
        return {Kind::part, size - length, length};
    }
    // An end that is present but not all digits makes the field unusable; an empty end ("500-")
    // runs to the last byte.
    if (!first || (dash + 1 < spec.size() && !last)) return {};
    if (last && *last < *first) return {};
    if (*first >= size) return {Kind::unsatisfiable, 0, 0};
    // "500-9999" on a 1000-byte file clamps to first 500, length 500.
    const auto end = last ? std::min(*last, size - 1) : size - 1;
    return {Kind::part, *first, end - *first + 1};
}

}  // namespace corvane
