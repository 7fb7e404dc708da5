#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

#include "core/models/HashCombine.hpp"

namespace corvane {

// Settings of the wireless second display. The constructor normalises its
// input; values read from JSON reach the record unchanged (see fromStoredValues).
struct WirelessDisplayConfig {
    std::optional<std::uint32_t> selectedDisplayID;
    int targetFPS = 30;        // 15, 30 or 60
    double jpegQuality = 0.72;  // 0.35 ... 0.95
    int maxWidth = 1600;        // 640 ... 2560
    bool showCursor = true;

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
        return corvane::hashValues(c.selectedDisplayID, c.targetFPS, c.jpegQuality, c.maxWidth, c.showCursor);
    }
};
