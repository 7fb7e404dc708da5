/*
 * Converts ScrcpyLaunchOptions to and from a JSON object. alwaysOnTop is always written and must
 * be present when reading, while the three optional members go through the jsontext optional
 * helpers in both directions.
 */
#include "core/android/ScrcpyLaunchOptions.hpp"

#include "kit/foundation/JSONText.hpp"

namespace corvane {

void to_json(nlohmann::json& json, const ScrcpyLaunchOptions& options) {
    json = nlohmann::json::object();
    jsontext::putOptional(json, "windowTitle", options.windowTitle);
    json["alwaysOnTop"] = options.alwaysOnTop;
    jsontext::putOptional(json, "stayAwakeOverride", options.stayAwakeOverride);
    jsontext::putOptional(json, "noAudioOverride", options.noAudioOverride);
}

void from_json(const nlohmann::json& json, ScrcpyLaunchOptions& options) {
    // Decoding into a fresh value and moving it in only at the end leaves `options` unchanged when
    // any read throws.
    ScrcpyLaunchOptions decoded;
    jsontext::getOptional(json, "windowTitle", decoded.windowTitle);
    // at() throws when alwaysOnTop is missing, and get<bool> throws on a non-boolean, so such
    // input fails instead of defaulting to false.
    decoded.alwaysOnTop = json.at("alwaysOnTop").get<bool>();
    jsontext::getOptional(json, "stayAwakeOverride", decoded.stayAwakeOverride);
    jsontext::getOptional(json, "noAudioOverride", decoded.noAudioOverride);
    options = std::move(decoded);
}

}  // namespace corvane
