#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/android/AndroidBatteryTelemetry.hpp"
#include "core/android/AndroidDeviceState.hpp"
#include "core/android/AndroidScreenResolution.hpp"
#include "core/android/AndroidTransport.hpp"
#include "kit/foundation/IsoDate.hpp"

namespace corvane {

// One line of `adb devices -l`, enriched with properties, battery, screen size
// and Wi-Fi address when the device is ready.
struct AndroidDevice {
    // From the device list line.
    std::string serial;
    AndroidDeviceState state;
    AndroidTransport transport = AndroidTransport::usb;
    std::optional<std::string> modelToken;  // "model:" token, underscores as adb reports them
    std::optional<std::string> product;
    std::optional<std::string> deviceCodeName;
    std::optional<std::string> transportID;
    // Filled in by the enrichment; absent until then.
    std::optional<std::string> manufacturer;  // ro.product.manufacturer
    std::optional<std::string> modelName;     // ro.product.model
    std::optional<std::string> androidVersion;  // ro.build.version.release
    std::optional<AndroidBatteryTelemetry> battery;
    std::optional<AndroidScreenResolution> resolution;
    std::optional<std::string> wifiIP;
    TimePoint lastSeen{};  // when the list holding this record was read

    const std::string& id() const { return serial; }
    // Manufacturer and model, else the model name, else the model token with blanks, else the serial.
    std::string displayName() const;

    friend bool operator==(const AndroidDevice&, const AndroidDevice&) = default;
};

// Keys are the field names, absent optionals left out, `lastSeen` as an RFC 3339 UTC date (required).
void to_json(nlohmann::json& json, const AndroidDevice& device);
void from_json(const nlohmann::json& json, AndroidDevice& device);

}  // namespace corvane

template <>
struct std::hash<corvane::AndroidDevice> {
    std::size_t operator()(const corvane::AndroidDevice& device) const noexcept;
};
