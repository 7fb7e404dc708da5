/*
 * Parses JSON text without throwing and writes JSON either pretty or compact.
 */
#include "core/models/LinkModelsJson.hpp"

namespace corvane::linkjson {

std::optional<nlohmann::json> parse(std::string_view text) {
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string serialize(const nlohmann::json& value, bool pretty) {
    // Indent 2 when pretty, else one line; ensure_ascii off keeps non-ASCII as UTF-8, and replace
    // writes U+FFFD for invalid UTF-8 instead of throwing.
    return value.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvane::linkjson
