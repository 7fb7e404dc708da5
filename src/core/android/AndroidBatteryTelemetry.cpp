#include "core/android/AndroidBatteryTelemetry.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/android/AndroidHashing.hpp"
#include "core/android/AndroidJSONFields.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {

AndroidBatteryTelemetry::AndroidBatteryTelemetry(std::int64_t level_, std::optional<double> temperatureCelsius_,
                                                 bool isCharging_, bool isFull_, std::string powerSource_,
                                                 std::optional<std::int64_t> voltageMillivolts_)
    : level(std::clamp<std::int64_t>(level_, 0, 100)),
      temperatureCelsius(temperatureCelsius_),
      isCharging(isCharging_),
      isFull(isFull_),
      powerSource(std::move(powerSource_)),
      voltageMillivolts(voltageMillivolts_) {}

std::optional<std::string> AndroidBatteryTelemetry::formattedTemperature() const {
    if (!temperatureCelsius) return std::nullopt;
    return text::formatFixed(*temperatureCelsius, 1) + "\u00B0C";
}

void to_json(nlohmann::json& json, const AndroidBatteryTelemetry& battery) {
    json = nlohmann::json::object();
    json["level"] = battery.level;
    android_detail::putOptional(json, "temperatureCelsius", battery.temperatureCelsius);
    json["isCharging"] = battery.isCharging;
    json["isFull"] = battery.isFull;
    json["powerSource"] = battery.powerSource;
    android_detail::putOptional(json, "voltageMillivolts", battery.voltageMillivolts);
}

void from_json(const nlohmann::json& json, AndroidBatteryTelemetry& battery) {
    AndroidBatteryTelemetry decoded;
    decoded.level = json.at("level").get<std::int64_t>();
    android_detail::getOptional(json, "temperatureCelsius", decoded.temperatureCelsius);
    decoded.isCharging = json.at("isCharging").get<bool>();
    decoded.isFull = json.at("isFull").get<bool>();
    decoded.powerSource = json.at("powerSource").get<std::string>();
    android_detail::getOptional(json, "voltageMillivolts", decoded.voltageMillivolts);
    battery = std::move(decoded);
}

}  // namespace corvane

std::size_t std::hash<corvane::AndroidBatteryTelemetry>::operator()(
    const corvane::AndroidBatteryTelemetry& battery) const noexcept {
    using corvane::android_detail::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, battery.level);
    hashCombine(seed, battery.temperatureCelsius);
    hashCombine(seed, battery.isCharging);
    hashCombine(seed, battery.isFull);
    hashCombine(seed, battery.powerSource);
    hashCombine(seed, battery.voltageMillivolts);
    return seed;
}
