/*
 * Formats the effective screen size and maps the resolution to and from JSON, where width and
 * height are required and the two overrides are optional. The hash covers the same four fields
 * that the defaulted == compares.
 */
#include "core/android/AndroidScreenResolution.hpp"

#include "core/models/HashCombine.hpp"
#include "kit/foundation/JSONText.hpp"

namespace corvane {

std::string AndroidScreenResolution::displayString() const {
    // Each override replaces its own axis only. Width 1080, height 2400 and overrideWidth 720 give
    // "720×2400".
    return std::to_string(effectiveWidth()) + "\u00D7" + std::to_string(effectiveHeight());
}

void to_json(nlohmann::json& json, const AndroidScreenResolution& resolution) {
    json = nlohmann::json::object();
    json["width"] = resolution.width;
    json["height"] = resolution.height;
    jsontext::putOptional(json, "overrideWidth", resolution.overrideWidth);
    jsontext::putOptional(json, "overrideHeight", resolution.overrideHeight);
}

void from_json(const nlohmann::json& json, AndroidScreenResolution& resolution) {
    // Decoding into a local copy means a missing or non-numeric width or height throws before
    // `resolution` changes.
    AndroidScreenResolution decoded;
    decoded.width = json.at("width").get<std::int64_t>();
    decoded.height = json.at("height").get<std::int64_t>();
    // An override that is absent or null decodes as no override.
    jsontext::getOptional(json, "overrideWidth", decoded.overrideWidth);
    jsontext::getOptional(json, "overrideHeight", decoded.overrideHeight);
    resolution = decoded;
}

}  // namespace corvane

std::size_t std::hash<corvane::AndroidScreenResolution>::operator()(
    const corvane::AndroidScreenResolution& resolution) const noexcept {
    return corvane::hashValues(resolution.width, resolution.height, resolution.overrideWidth, resolution.overrideHeight);
}
