#pragma once

// Reading and writing the small JSON files of the suite buses. Nothing here throws.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::suitejson {

// The object a text holds, or nothing (invalid JSON or UTF-8, or not an object).
std::optional<nlohmann::json> parseObject(std::string_view text);
// Compact, in insertion order; bytes that are not UTF-8 become U+FFFD.
std::string dump(const nlohmann::ordered_json& json);

// A member that must be a string.
std::optional<std::string> requiredText(const nlohmann::json& object, const char* key);
// A member that must be an integer within the bounds.
std::optional<std::int64_t> requiredInteger(const nlohmann::json& object, const char* key, std::int64_t minimum,
                                            std::int64_t maximum);
// Outer nothing: present with the wrong type. Inner nothing: missing or null.
std::optional<std::optional<std::string>> optionalText(const nlohmann::json& object, const char* key);
std::optional<std::optional<std::int64_t>> optionalInteger(const nlohmann::json& object, const char* key,
                                                           std::int64_t minimum, std::int64_t maximum);
std::optional<std::optional<double>> optionalNumber(const nlohmann::json& object, const char* key);

}  // namespace corvane::suitejson
