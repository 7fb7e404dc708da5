/*
 * Clamps, formats, serializes and hashes the battery record. The constructor bounds the level,
 * formattedTemperature renders the optional reading, and to_json and from_json map each field to a
 * same-named key. The hash combines the same six fields that the defaulted equality compares, so
 * equal records hash alike.
 */
#include "core/android/AndroidBatteryTelemetry.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/models/HashCombine.hpp"
#include "kit/foundation/JSONText.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {

// A level of 140 is stored as 100 and -5 as 0; every other argument is kept as given.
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
    // Starting from an empty object means keys already in `json` are dropped, not merged.
    json = nlohmann::json::object();
    json["level"] = battery.level;
    jsontext::putOptional(json, "temperatureCelsius", battery.temperatureCelsius);
    json["isCharging"] = battery.isCharging;
    json["isFull"] = battery.isFull;
    json["powerSource"] = battery.powerSource;
    jsontext::putOptional(json, "voltageMillivolts", battery.voltageMillivolts);
}

void from_json(const nlohmann::json& json, AndroidBatteryTelemetry& battery) {
    // Fields go into a fresh record that is moved into `battery` only at the end, so when at() or
    // get() throws on a missing or mistyped key, `battery` keeps its earlier value.
    AndroidBatteryTelemetry decoded;
    decoded.level = json.at("level").get<std::int64_t>();
    jsontext::getOptional(json, "temperatureCelsius", decoded.temperatureCelsius);
    decoded.isCharging = json.at("isCharging").get<bool>();
    decoded.isFull = json.at("isFull").get<bool>();
    decoded.powerSource = json.at("powerSource").get<std::string>();
    jsontext::getOptional(json, "voltageMillivolts", decoded.voltageMillivolts);
    battery = std::move(decoded);
}

}  // namespace corvane

std::size_t std::hash<corvane::AndroidBatteryTelemetry>::operator()(
    const corvane::AndroidBatteryTelemetry& battery) const noexcept {
    return corvane::hashValues(battery.level, battery.temperatureCelsius, battery.isCharging, battery.isFull,
                               battery.powerSource, battery.voltageMillivolts);
}
