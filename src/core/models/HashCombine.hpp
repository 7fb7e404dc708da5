#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace corvane {

// Hashing of records over all of their fields: the one combiner of the code base.

template <class... Ts>
std::size_t hashValues(const Ts&... values);

template <class T>
std::size_t hashOne(const T& value) {
    return std::hash<T>{}(value);
}

template <class Clock, class Duration>
std::size_t hashOne(const std::chrono::time_point<Clock, Duration>& value) {
    return std::hash<typename Duration::rep>{}(value.time_since_epoch().count());
}

// An absent value hashes apart from every present one.
template <class T>
std::size_t hashOne(const std::optional<T>& value) {
    return value ? hashValues(true, *value) : hashOne(false);
}

template <class... Ts>
std::size_t hashValues(const Ts&... values) {
    std::size_t seed = 0;
    ((seed ^= hashOne(values) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

}  // namespace corvane
