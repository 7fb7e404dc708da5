#include "core/companion/CompanionPostMembers.hpp"

#include <nlohmann/json.hpp>

#include "kit/foundation/Text.hpp"

namespace corvane::postmembers {

const std::string* text(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::string sender(const nlohmann::json& object, std::string_view fallback) {
    if (const auto* value = text(object, "sender")) {
        if (std::string trimmed = text::trim(*value); !trimmed.empty()) return trimmed;
    }
    return std::string(fallback);
}

}  // namespace corvane::postmembers
