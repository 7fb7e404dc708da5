/*
 * Maps each connection kind to its stored raw value and its short display badge, and back from the
 * raw value.
 */
#include "mobile/MobileConnectionKind.hpp"

namespace corvane {

std::string_view rawValue(MobileConnectionKind kind) {
    switch (kind) {
        case MobileConnectionKind::usb: return "usb";
        case MobileConnectionKind::wifi: return "wifi";
        case MobileConnectionKind::localBackup: return "localBackup";
    }
    // Reached only for a value outside the three enumerators; it then reads as usb.
    return "usb";
}

std::string_view badge(MobileConnectionKind kind) {
    switch (kind) {
        case MobileConnectionKind::usb: return "USB";
        case MobileConnectionKind::wifi: return "Wi-Fi";
        case MobileConnectionKind::localBackup: return "Backup";
    }
    return "USB";
}

// Compares against raw values only, so the badge "USB" yields nothing.
std::optional<MobileConnectionKind> mobileConnectionKindFromRawValue(std::string_view raw) {
    for (const auto kind : allMobileConnectionKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

}  // namespace corvane
