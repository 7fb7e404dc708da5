#pragma once

// The JSON helpers of the whole code base: parsing that never throws, the two
// written forms, and members that are written only when present. Records read
// their members with JSONObjectReader.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::jsontext {

// The value of a UTF-8 text, or nothing when it is not valid JSON (invalid UTF-8 included).
std::optional<nlohmann::json> parse(std::string_view text);
// Whether arrays and objects in `text` nest deeper than `limit` levels, found
// by a scan that builds nothing (strings and escapes respected).
bool nestsDeeperThan(std::string_view text, std::size_t limit);
// The object a text holds; nothing when it is no JSON, nests deeper than
// `maxNesting` (refused before any value is built), or is not an object.
std::optional<nlohmann::json> parseObject(std::string_view text,
                                          std::size_t maxNesting = std::numeric_limits<std::size_t>::max());

// Members sorted by name; `pretty` indents by two spaces. Bytes that are not
// UTF-8 inside texts are written as U+FFFD, so serialising never fails.
std::string serialize(const nlohmann::json& value, bool pretty);
// Compact, members in insertion order; U+FFFD as above.
std::string serializeInOrder(const nlohmann::ordered_json& value);

// The member's text, or nullptr when it is missing or not a text.
const std::string* textMember(const nlohmann::json& object, std::string_view key);

// An optional member: left out when absent.
template <typename T>
void putOptional(nlohmann::json& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

// An optional member of a record read by nlohmann's own conversions: absent
// when missing or null; a value of the wrong type throws as they do.
template <typename T>
void getOptional(const nlohmann::json& json, const char* key, std::optional<T>& value) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        value.reset();
    else
        value = it->template get<T>();
}

}  // namespace corvane::jsontext
