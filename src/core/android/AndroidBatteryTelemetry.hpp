#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvane {

// Battery facts from `dumpsys battery`.
struct AndroidBatteryTelemetry {
    std::int64_t level = 0;                    // percent, 0 ... 100
    std::optional<double> temperatureCelsius;  // degrees Celsius
    bool isCharging = false;
    bool isFull = false;
    std::string powerSource = "Battery";  // "AC", "Wireless", "USB" or "Battery"
    std::optional<std::int64_t> voltageMillivolts;

    AndroidBatteryTelemetry() = default;
    // Clamps `level` into 0 ... 100.
    AndroidBatteryTelemetry(std::int64_t level, std::optional<double> temperatureCelsius, bool isCharging, bool isFull,
                            std::string powerSource, std::optional<std::int64_t> voltageMillivolts);

    // "28.5°C": one decimal whatever the process locale; nothing without a temperature.
    std::optional<std::string> formattedTemperature() const;

    friend bool operator==(const AndroidBatteryTelemetry&, const AndroidBatteryTelemetry&) = default;
};

// Keys are the field names; absent optionals are left out. Decoding keeps the level as stored.
void to_json(nlohmann::json& json, const AndroidBatteryTelemetry& battery);
void from_json(const nlohmann::json& json, AndroidBatteryTelemetry& battery);

}  // namespace corvane

template <>
struct std::hash<corvane::AndroidBatteryTelemetry> {
    std::size_t operator()(const corvane::AndroidBatteryTelemetry& battery) const noexcept;
};
