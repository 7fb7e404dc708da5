#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "mobile/MobileConnectionKind.hpp"
#include "mobile/MobilePlatform.hpp"

namespace corvane {

// One connected or known phone, Android or Apple, in the mobile core's shared
// vocabulary. Its identity is `id`: "android-" + serial, "ios-" + UDID or
// "ios-usb-" + USB serial.
struct UnifiedMobileDevice {
    std::string id;
    MobilePlatform platform = MobilePlatform::android;
    MobileConnectionKind connection = MobileConnectionKind::usb;
    std::string displayName;
    std::string modelName;
    std::string osVersion;  // "Android 14", "iOS 17.5", "iOS (USB)"
    std::string serialOrUDID;
    std::optional<int> batteryPercent;
    std::optional<int> batteryCycleCount;
    std::optional<double> batteryTemperatureC;
    std::optional<std::int64_t> storageTotalBytes;
    std::optional<std::int64_t> storageUsedBytes;
    bool isAuthorized = false;
    std::optional<std::string> backupPath;

    UnifiedMobileDevice(std::string id, MobilePlatform platform, MobileConnectionKind connection,
                        std::string displayName, std::string modelName, std::string osVersion,
                        std::string serialOrUDID, std::optional<int> batteryPercent = std::nullopt,
                        std::optional<int> batteryCycleCount = std::nullopt,
                        std::optional<double> batteryTemperatureC = std::nullopt,
                        std::optional<std::int64_t> storageTotalBytes = std::nullopt,
                        std::optional<std::int64_t> storageUsedBytes = std::nullopt, bool isAuthorized = false,
                        std::optional<std::string> backupPath = std::nullopt);

    // Used / total as a fraction clamped to 0...1; 0 when either is unknown or the total is not above 0.
    double storageUsedFraction() const;

    // An object keyed by the field names; absent optionals are left out.
    nlohmann::json toJSON() const;
    static std::optional<UnifiedMobileDevice> fromJSON(const nlohmann::json& value);

    friend bool operator==(const UnifiedMobileDevice&, const UnifiedMobileDevice&) = default;
};

}  // namespace corvane
