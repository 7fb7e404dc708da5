#pragma once

// Member-wise hashing for the Android records: each field is folded into one seed.

#include <cstddef>
#include <functional>
#include <optional>

namespace corvane::android_detail {

template <typename T>
void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashCombine(std::size_t& seed, const std::optional<T>& value) {
    hashCombine(seed, value.has_value());
    if (value) hashCombine(seed, *value);
}

}  // namespace corvane::android_detail
