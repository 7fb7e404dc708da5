#pragma once

#include <optional>
#include <string>

#include "mobile/MobilePlatform.hpp"

namespace corvane {

// One installed app; its identity is the package name or bundle identifier.
struct MobileAppPackage {
    std::string id;  // always equal to bundleOrPackageID
    std::string bundleOrPackageID;
    std::string displayName;
    std::optional<std::string> apkOrContainerPath;  // the APK on an Android phone; absent for iOS apps
    MobilePlatform platform = MobilePlatform::android;

    MobileAppPackage(std::string bundleOrPackageID_, std::string displayName_,
                     std::optional<std::string> apkOrContainerPath_, MobilePlatform platform_)
        : id(bundleOrPackageID_),
          bundleOrPackageID(std::move(bundleOrPackageID_)),
          displayName(std::move(displayName_)),
          apkOrContainerPath(std::move(apkOrContainerPath_)),
          platform(platform_) {}

    friend bool operator==(const MobileAppPackage&, const MobileAppPackage&) = default;
};

}  // namespace corvane
