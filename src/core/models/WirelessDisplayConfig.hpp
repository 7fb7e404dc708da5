#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/models/HashCombine.hpp"

namespace corvane {

// Where the screen is captured from: an X server, or the desktop's ScreenCast portal (Wayland).
enum class DisplayCaptureSource { x11, portal };

// "x11" or "portal"; nothing for any other text.
std::optional<DisplayCaptureSource> displayCaptureSourceNamed(std::string_view name);
std::string_view nameOf(DisplayCaptureSource source);
// Every name displayCaptureSourceNamed() takes.
std::vector<std::string> displayCaptureSourceNames();

// Settings of the wireless second display. The constructor normalises its
// input; values read from JSON reach the record unchanged (see fromStoredValues).
struct WirelessDisplayConfig {
    std::optional<std::uint32_t> selectedDisplayID;
    int targetFPS = 30;        // 15, 30 or 60
    double jpegQuality = 0.72;  // 0.35 ... 0.95
    int maxWidth = 1600;        // 640 ... 2560
    bool showCursor = true;
    // Forces a capture source; nothing picks one by the kind of desktop session.
    std::optional<DisplayCaptureSource> captureSource;
    // The portal's token for the screen the user chose last, so the desktop need not ask again.
    std::optional<std::string> portalRestoreToken;

    WirelessDisplayConfig() = default;
    WirelessDisplayConfig(std::optional<std::uint32_t> selectedDisplayID, int targetFPS, double jpegQuality, int maxWidth,
                          bool showCursor);

    // Stores the values as given, without normalising (reading stored JSON checks no ranges).
    static WirelessDisplayConfig fromStoredValues(std::optional<std::uint32_t> selectedDisplayID, int targetFPS,
                                                  double jpegQuality, int maxWidth, bool showCursor);

    nlohmann::json toJSON() const;
    // Values reach the record unchanged (see fromStoredValues).
    static std::optional<WirelessDisplayConfig> fromJSON(const nlohmann::json& value);

    friend bool operator==(const WirelessDisplayConfig&, const WirelessDisplayConfig&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::WirelessDisplayConfig> {
    std::size_t operator()(const corvane::WirelessDisplayConfig& c) const noexcept {
        return corvane::hashValues(c.selectedDisplayID, c.targetFPS, c.jpegQuality, c.maxWidth, c.showCursor, c.captureSource,
                                   c.portalRestoreToken);
    }
};
