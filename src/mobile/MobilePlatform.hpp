#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

// Which kind of phone a mobile record describes; its JSON form is the raw value.
enum class MobilePlatform { ios, android };

inline constexpr std::array<MobilePlatform, 2> allMobilePlatforms{MobilePlatform::ios, MobilePlatform::android};

std::string_view rawValue(MobilePlatform platform);
std::string_view displayName(MobilePlatform platform);
std::string_view shortBadge(MobilePlatform platform);
std::string_view symbolName(MobilePlatform platform);
// Exact match of the raw value, or nothing.
std::optional<MobilePlatform> mobilePlatformFromRawValue(std::string_view raw);

}  // namespace corvane
