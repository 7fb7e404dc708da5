#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

// How a phone is reached; its JSON form is the raw value.
enum class MobileConnectionKind { usb, wifi, localBackup };

inline constexpr std::array<MobileConnectionKind, 3> allMobileConnectionKinds{
    MobileConnectionKind::usb, MobileConnectionKind::wifi, MobileConnectionKind::localBackup};

std::string_view rawValue(MobileConnectionKind kind);
std::string_view badge(MobileConnectionKind kind);
// Exact match of the raw value, or nothing.
std::optional<MobileConnectionKind> mobileConnectionKindFromRawValue(std::string_view raw);

}  // namespace corvane
