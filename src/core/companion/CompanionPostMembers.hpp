#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Member rules shared by the JSON bodies that phones post.
namespace corvane::postmembers {

// The member's text, or nothing when it is missing or not a text.
const std::string* text(const nlohmann::json& object, const char* name);
// The "sender" member trimmed of white space and line breaks when that leaves
// something, else `fallback` (the request's device name).
std::string sender(const nlohmann::json& object, std::string_view fallback);

}  // namespace corvane::postmembers
