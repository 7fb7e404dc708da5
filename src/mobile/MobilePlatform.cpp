/*
 * Maps each platform to fixed raw, display, badge and symbol texts. The reverse lookup compares
 * the raw text against each entry of allMobilePlatforms.
 */
#include "mobile/MobilePlatform.hpp"

namespace corvane {

// Every value that is not ios gets the Android text, here and in the three functions below.
std::string_view rawValue(MobilePlatform platform) { return platform == MobilePlatform::ios ? "ios" : "android"; }

std::string_view displayName(MobilePlatform platform) {
    return platform == MobilePlatform::ios ? "iPhone / iPad (iOS)" : "Android";
}

std::string_view shortBadge(MobilePlatform platform) { return platform == MobilePlatform::ios ? "iOS" : "Android"; }

std::string_view symbolName(MobilePlatform platform) {
    return platform == MobilePlatform::ios ? "iphone.gen3" : "smartphone";
}

std::optional<MobilePlatform> mobilePlatformFromRawValue(std::string_view raw) {
    for (const auto platform : allMobilePlatforms)
        if (rawValue(platform) == raw) return platform;
    return std::nullopt;
}

}  // namespace corvane
