/*
 * Wraps nlohmann::json so the suite's files are parsed without exceptions and read one member at a
 * time. parseObject accepts only a top-level object. The accessors look up one key and check its
 * type and, for integers, its bounds. Required ones return nothing when the key is missing or
 * mistyped. Optional ones nest two optionals, so a missing or null member (inner nothing) can be
 * told apart from one of the wrong type (outer nothing).
 */
#include "kit/suite/SuiteJSON.hpp"

namespace corvane::suitejson {
namespace {

// Integers written as JSON integers, signed or unsigned, within the bounds.
std::optional<std::int64_t> integerValue(const nlohmann::json& value, std::int64_t minimum, std::int64_t maximum) {
    // nlohmann stores non-negative integer literals as unsigned. The comparison is made in 64-bit
    // unsigned, so 9223372036854775808 is above an INT64_MAX bound and is refused rather than
    // wrapped to a negative value.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(maximum)) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    // Floating literals such as 1.0 or 1e3 are not integers here and are refused.
    if (!value.is_number_integer()) return std::nullopt;
    const auto v = value.get<std::int64_t>();
    if (v < minimum || v > maximum) return std::nullopt;
    return v;
}

}  // namespace

std::optional<nlohmann::json> parseObject(std::string_view text) {
    // With exceptions off, invalid input yields a discarded value instead of throwing. Valid JSON
    // that is an array, string or number is refused as well.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

std::string dump(const nlohmann::ordered_json& json) {
    // An indent of -1 gives the single-line form. The replace handler swaps invalid UTF-8 for
    // U+FFFD where the default handler would throw.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> requiredText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> requiredInteger(const nlohmann::json& object, const char* key, std::int64_t minimum,
                                            std::int64_t maximum) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return integerValue(*it, minimum, maximum);
}

std::optional<std::optional<std::string>> optionalText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // A null member counts the same as a missing one.
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return std::nullopt;
    return std::optional<std::string>(it->get<std::string>());
}

std::optional<std::optional<std::int64_t>> optionalInteger(const nlohmann::json& object, const char* key,
                                                           std::int64_t minimum, std::int64_t maximum) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::int64_t>();
    const auto value = integerValue(*it, minimum, maximum);
    if (!value) return std::nullopt;
    return std::optional<std::int64_t>(*value);
}

std::optional<std::optional<double>> optionalNumber(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<double>();
    // Any JSON number is accepted and converted, so an integer 3 comes back as 3.0.
    if (!it->is_number()) return std::nullopt;
    return std::optional<double>(it->get<double>());
}

}  // namespace corvane::suitejson
