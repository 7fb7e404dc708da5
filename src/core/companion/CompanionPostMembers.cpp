#include "core/companion/CompanionPostMembers.hpp"

#include <nlohmann/json.hpp>

#include "core/models/LinkModelsJson.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::postmembers {

bool nestsDeeperThan(std::string_view body, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::optional<nlohmann::json> parseObject(std::string_view body) {
    if (nestsDeeperThan(body, kMaxNesting)) return std::nullopt;
    auto json = linkjson::parse(body);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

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
