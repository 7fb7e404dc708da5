#include "core/android/AndroidScreenResolution.hpp"

#include "core/android/AndroidHashing.hpp"
#include "core/android/AndroidJSONFields.hpp"

namespace corvane {

std::string AndroidScreenResolution::displayString() const {
    return std::to_string(effectiveWidth()) + "\u00D7" + std::to_string(effectiveHeight());
}

void to_json(nlohmann::json& json, const AndroidScreenResolution& resolution) {
    json = nlohmann::json::object();
    json["width"] = resolution.width;
    json["height"] = resolution.height;
    android_detail::putOptional(json, "overrideWidth", resolution.overrideWidth);
    android_detail::putOptional(json, "overrideHeight", resolution.overrideHeight);
}

void from_json(const nlohmann::json& json, AndroidScreenResolution& resolution) {
    AndroidScreenResolution decoded;
    decoded.width = json.at("width").get<std::int64_t>();
    decoded.height = json.at("height").get<std::int64_t>();
    android_detail::getOptional(json, "overrideWidth", decoded.overrideWidth);
    android_detail::getOptional(json, "overrideHeight", decoded.overrideHeight);
    resolution = decoded;
}

}  // namespace corvane

std::size_t std::hash<corvane::AndroidScreenResolution>::operator()(
    const corvane::AndroidScreenResolution& resolution) const noexcept {
    using corvane::android_detail::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, resolution.width);
    hashCombine(seed, resolution.height);
    hashCombine(seed, resolution.overrideWidth);
    hashCombine(seed, resolution.overrideHeight);
    return seed;
}
