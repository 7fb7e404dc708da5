/*
 * Wraps nlohmann::json parsing and dumping so that nothing throws. parse uses the non-throwing
 * mode and turns a discarded value into nothing. parseObject runs the cheap depth scan before any
 * value is built.
 */
#include "kit/foundation/JSONText.hpp"

namespace corvane::jsontext {

std::optional<nlohmann::json> parse(std::string_view text) {
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote does not end the string.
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

std::optional<nlohmann::json> parseObject(std::string_view text, std::size_t maxNesting) {
    if (nestsDeeperThan(text, maxNesting)) return std::nullopt;
    auto value = parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::string serialize(const nlohmann::json& value, bool pretty) {
    // Indent -1 is the compact form; ensure_ascii false writes non-ASCII text as UTF-8 rather than
    // escapes.
    return value.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string serializeInOrder(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const std::string* textMember(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace corvane::jsontext
