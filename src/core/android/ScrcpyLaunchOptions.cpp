#include "core/android/ScrcpyLaunchOptions.hpp"

#include "core/android/AndroidJSONFields.hpp"

namespace corvane {

void to_json(nlohmann::json& json, const ScrcpyLaunchOptions& options) {
    json = nlohmann::json::object();
    android_detail::putOptional(json, "windowTitle", options.windowTitle);
    json["alwaysOnTop"] = options.alwaysOnTop;
    android_detail::putOptional(json, "stayAwakeOverride", options.stayAwakeOverride);
    android_detail::putOptional(json, "noAudioOverride", options.noAudioOverride);
}

void from_json(const nlohmann::json& json, ScrcpyLaunchOptions& options) {
    ScrcpyLaunchOptions decoded;
    android_detail::getOptional(json, "windowTitle", decoded.windowTitle);
    decoded.alwaysOnTop = json.at("alwaysOnTop").get<bool>();
    android_detail::getOptional(json, "stayAwakeOverride", decoded.stayAwakeOverride);
    android_detail::getOptional(json, "noAudioOverride", decoded.noAudioOverride);
    options = std::move(decoded);
}

}  // namespace corvane
