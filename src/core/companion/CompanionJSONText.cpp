/*
 * Serializes JSON compactly and turns the library's exception for non-UTF-8 text into an empty
 * result.
 */
#include "core/companion/CompanionJSONText.hpp"

#include <nlohmann/json.hpp>

namespace corvane {

std::optional<std::string> companionJSONText(const nlohmann::json& json) {
    try {
        return json.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace corvane
