/*
 * Converts a device record to and from a JSON object and works out how full its storage is. toJSON
 * writes each present field under its own name. fromJSON reads the same names back through
 * JSONObjectReader and builds the device. It drops the whole record when the reader reports a
 * failure or when the temperature is present but is not a number.
 */
#include "mobile/UnifiedMobileDevice.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

// Every string is taken by value and moved into its field, so callers that pass temporaries pay
// for no copy.
UnifiedMobileDevice::UnifiedMobileDevice(std::string id_, MobilePlatform platform_, MobileConnectionKind connection_,
                                         std::string displayName_, std::string modelName_, std::string osVersion_,
                                         std::string serialOrUDID_, std::optional<int> batteryPercent_,
                                         std::optional<int> batteryCycleCount_,
                                         std::optional<double> batteryTemperatureC_,
                                         std::optional<std::int64_t> storageTotalBytes_,
                                         std::optional<std::int64_t> storageUsedBytes_, bool isAuthorized_,
                                         std::optional<std::string> backupPath_)
    : id(std::move(id_)),
      platform(platform_),
      connection(connection_),
      displayName(std::move(displayName_)),
      modelName(std::move(modelName_)),
      osVersion(std::move(osVersion_)),
      serialOrUDID(std::move(serialOrUDID_)),
      batteryPercent(batteryPercent_),
      batteryCycleCount(batteryCycleCount_),
      batteryTemperatureC(batteryTemperatureC_),
      storageTotalBytes(storageTotalBytes_),
      storageUsedBytes(storageUsedBytes_),
      isAuthorized(isAuthorized_),
      backupPath(std::move(backupPath_)) {}

double UnifiedMobileDevice::storageUsedFraction() const {
    // A missing or non-positive total would make the ratio meaningless or divide by zero, so it
    // gives 0, as does a missing used count.
    if (!storageTotalBytes || *storageTotalBytes <= 0 || !storageUsedBytes) return 0.0;
    const double fraction = static_cast<double>(*storageUsedBytes) / static_cast<double>(*storageTotalBytes);
    // Example: 48 000 000 000 used of 64 000 000 000 gives 0.75; 70 used of 64 gives 1.09375 and
    // is clamped to 1, and a negative used count to 0.
    return std::clamp(fraction, 0.0, 1.0);
}

nlohmann::json UnifiedMobileDevice::toJSON() const {
    // The eight fields that always have a value go in first; the two enums are stored through
    // rawValue, the form fromJSON reads back.
    nlohmann::json json{{"id", id},
                        {"platform", rawValue(platform)},
                        {"connection", rawValue(connection)},
                        {"displayName", displayName},
                        {"modelName", modelName},
                        {"osVersion", osVersion},
                        {"serialOrUDID", serialOrUDID},
                        {"isAuthorized", isAuthorized}};
    // Each optional is written only when it holds a value, so an absent field is left out rather
    // than stored as null.
    if (batteryPercent) json["batteryPercent"] = *batteryPercent;
    if (batteryCycleCount) json["batteryCycleCount"] = *batteryCycleCount;
    if (batteryTemperatureC) json["batteryTemperatureC"] = *batteryTemperatureC;
    if (storageTotalBytes) json["storageTotalBytes"] = *storageTotalBytes;
    if (storageUsedBytes) json["storageUsedBytes"] = *storageUsedBytes;
    if (backupPath) json["backupPath"] = *backupPath;
    return json;
}

std::optional<UnifiedMobileDevice> UnifiedMobileDevice::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // When the reader yields no platform or connection, the constructor call below falls back to
    // android and usb.
    const auto platform = r.enumeration<MobilePlatform>("platform", mobilePlatformFromRawValue);
    const auto connection = r.enumeration<MobileConnectionKind>("connection", mobileConnectionKindFromRawValue);
    // Temperature is passed as nothing here and filled in by the separate check after the reader's
    // verdict.
    UnifiedMobileDevice device(r.text("id"), platform.value_or(MobilePlatform::android),
                               connection.value_or(MobileConnectionKind::usb), r.text("displayName"),
                               r.text("modelName"), r.text("osVersion"), r.text("serialOrUDID"),
                               r.optionalInteger<int>("batteryPercent"), r.optionalInteger<int>("batteryCycleCount"),
                               std::nullopt, r.optionalInteger<std::int64_t>("storageTotalBytes"),
                               r.optionalInteger<std::int64_t>("storageUsedBytes"), r.flag("isAuthorized"),
                               r.optionalText("backupPath"));
    // Every field is read before ok() is asked, so one failed read anywhere discards the device
    // just built.
    if (!r.ok()) return std::nullopt;
    // The one optional real: missing or null is absent, anything but a number spoils the record.
    if (value.contains("batteryTemperatureC") && !value["batteryTemperatureC"].is_null()) {
        // contains is checked first because nlohmann's const operator[] must not be given a
        // missing key.
        const auto& temperature = value["batteryTemperatureC"];
        if (!temperature.is_number()) return std::nullopt;
        // is_number accepts integers too, so a stored 31 is read as 31.0.
        device.batteryTemperatureC = temperature.get<double>();
    }
    return device;
}

}  // namespace corvane
