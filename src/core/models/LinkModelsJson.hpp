#pragma once

// The JSON text form shared by the store's files and the companion server's bodies.
// Every record type T here has `nlohmann::json toJSON() const` and
// `static std::optional<T> fromJSON(const nlohmann::json&)`. Nothing here throws.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/JSONText.hpp"

namespace corvane::linkjson {

// The kit's parsing and writing: sorted members, U+FFFD for bytes that are not UTF-8.
using jsontext::parse;
using jsontext::serialize;

template <class T>
nlohmann::json encodeList(const std::vector<T>& records) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& record : records) array.push_back(record.toJSON());
    return array;
}

// All or nothing: one element that does not decode fails the whole list.
template <class T>
std::optional<std::vector<T>> decodeList(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<T> records;
    records.reserve(value.size());
    for (const auto& element : value) {
        auto record = T::fromJSON(element);
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

template <class T>
std::optional<T> decode(std::string_view text) {
    const auto value = parse(text);
    if (!value) return std::nullopt;
    return T::fromJSON(*value);
}

template <class T>
std::optional<std::vector<T>> decodeListText(std::string_view text) {
    const auto value = parse(text);
    if (!value) return std::nullopt;
    return decodeList<T>(*value);
}

}  // namespace corvane::linkjson
