#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

// Hashes std::string and std::string_view alike, so lookups by view need no copy.
struct QuorStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Text to text, looked up by std::string_view.
using QuorStringMap = std::unordered_map<std::string, std::string, QuorStringHash, std::equal_to<>>;

}  // namespace corvane

namespace corvane {

// The value under `key` when there is one and it is not empty: empty
// translations count as missing everywhere.
inline const std::string* findNonEmpty(const QuorStringMap& map, std::string_view key) {
    const auto it = map.find(key);
    return it != map.end() && !it->second.empty() ? &it->second : nullptr;
}

}  // namespace corvane
