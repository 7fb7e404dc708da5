/*
 * Wraps the shared jsontext helpers, fixing the nesting limit at kMaxNesting for parsing. It also
 * applies the sender rule: a trimmed, non-empty "sender" text wins, otherwise the fallback is
 * copied.
 */
#include "core/companion/CompanionPostMembers.hpp"

#include "kit/foundation/JSONText.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::postmembers {

bool nestsDeeperThan(std::string_view body, std::size_t limit) { return jsontext::nestsDeeperThan(body, limit); }

std::optional<nlohmann::json> parseObject(std::string_view body) { return jsontext::parseObject(body, kMaxNesting); }

const std::string* text(const nlohmann::json& object, const char* name) { return jsontext::textMember(object, name); }

std::string sender(const nlohmann::json& object, std::string_view fallback) {
    if (const auto* value = text(object, "sender")) {
        // A sender of only blanks, such as "  ", trims to nothing and falls through to the
        // fallback.
        if (std::string trimmed = text::trim(*value); !trimmed.empty()) return trimmed;
    }
    return std::string(fallback);
}

}  // namespace corvane::postmembers
