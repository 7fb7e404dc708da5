#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Member rules shared by the JSON bodies that phones post.
namespace corvane::postmembers {

// Objects and arrays nested deeper than this make a body invalid.
constexpr std::size_t kMaxNesting = 64;

// Whether arrays and objects in `body` nest deeper than `limit` levels,
// found by a scan that builds nothing (strings and escapes respected).
bool nestsDeeperThan(std::string_view body, std::size_t limit);

// The body as a JSON object; nothing when it is no JSON, nests too deep
// (refused before any value is built), or is not an object.
std::optional<nlohmann::json> parseObject(std::string_view body);

// The member's text, or nothing when it is missing or not a text.
const std::string* text(const nlohmann::json& object, const char* name);
// The "sender" member trimmed of white space and line breaks when that leaves
// something, else `fallback` (the request's device name).
std::string sender(const nlohmann::json& object, std::string_view fallback);

}  // namespace corvane::postmembers
