#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvane {

// `json` as compact text, or nothing when a text in it is not UTF-8.
std::optional<std::string> companionJSONText(const nlohmann::json& json);

}  // namespace corvane
