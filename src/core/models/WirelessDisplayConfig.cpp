/*
 * Names the capture sources and builds, writes and reads the wireless display settings. The
 * constructor normalises caller input, while fromJSON goes through fromStoredValues so stored
 * numbers stay exactly as written. Neither of those two builders sets captureSource or
 * portalRestoreToken; only fromJSON fills them.
 */
#include "core/models/WirelessDisplayConfig.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

namespace {

// The one list of capture source names: settings files, `serve --capture` and `displays --capture`.
constexpr std::pair<DisplayCaptureSource, std::string_view> kCaptureSourceNames[] = {
    {DisplayCaptureSource::portal, "portal"},
    {DisplayCaptureSource::x11, "x11"},
};

}  // namespace

// An exact, case-sensitive match against the table, so "X11" gives nothing.
std::optional<DisplayCaptureSource> displayCaptureSourceNamed(std::string_view name) {
    for (const auto& [source, sourceName] : kCaptureSourceNames) {
        if (sourceName == name) return source;
    }
    return std::nullopt;
}

// Returns an empty view for a source missing from the table; both enumerators are listed in it.
std::string_view nameOf(DisplayCaptureSource source) {
    for (const auto& [known, name] : kCaptureSourceNames) {
        if (known == source) return name;
    }
    return {};
}

// Names come in table order: "portal", then "x11".
std::vector<std::string> displayCaptureSourceNames() {
    std::vector<std::string> names;
    for (const auto& entry : kCaptureSourceNames) names.emplace_back(entry.second);
    return names;
}

// Frame rates other than 15, 30 and 60 become 30, so 24 gives 30. NaN quality becomes 0.35 and any
// other quality is clamped, so 1.2 gives 0.95. Width is clamped to 640–2560, so 4000 gives 2560.
WirelessDisplayConfig::WirelessDisplayConfig(std::optional<std::uint32_t> selectedDisplayID_, int targetFPS_,
                                             double jpegQuality_, int maxWidth_, bool showCursor_)
    : selectedDisplayID(selectedDisplayID_),
      targetFPS(targetFPS_ == 15 || targetFPS_ == 30 || targetFPS_ == 60 ? targetFPS_ : 30),
      jpegQuality(std::isnan(jpegQuality_) ? 0.35 : std::clamp(jpegQuality_, 0.35, 0.95)),
      maxWidth(std::clamp(maxWidth_, 640, 2560)),
      showCursor(showCursor_) {}

WirelessDisplayConfig WirelessDisplayConfig::fromStoredValues(std::optional<std::uint32_t> selectedDisplayID, int targetFPS,
                                                              double jpegQuality, int maxWidth, bool showCursor) {
    WirelessDisplayConfig config;
    config.selectedDisplayID = selectedDisplayID;
    config.targetFPS = targetFPS;
    config.jpegQuality = jpegQuality;
    config.maxWidth = maxWidth;
    config.showCursor = showCursor;
    return config;
}

nlohmann::json WirelessDisplayConfig::toJSON() const {
    nlohmann::json json = {
        {"targetFPS", targetFPS}, {"jpegQuality", jpegQuality}, {"maxWidth", maxWidth}, {"showCursor", showCursor}};
    if (selectedDisplayID) json["selectedDisplayID"] = *selectedDisplayID;
    // Optional keys are left out when empty, and fromJSON reads a missing key back as absent.
    if (captureSource) json["captureSource"] = nameOf(*captureSource);
    if (portalRestoreToken) json["portalRestoreToken"] = *portalRestoreToken;
    return json;
}

std::optional<WirelessDisplayConfig> WirelessDisplayConfig::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    auto config = fromStoredValues(r.optionalInteger<std::uint32_t>("selectedDisplayID"), r.integer<int>("targetFPS"),
                                   r.number("jpegQuality"), r.integer<int>("maxWidth"), r.flag("showCursor"));
    // Added later: absent in older files, and an unknown source name counts as absent.
    if (const auto source = r.optionalText("captureSource")) config.captureSource = displayCaptureSourceNamed(*source);
    config.portalRestoreToken = r.optionalText("portalRestoreToken");
    // Checked after every read, so a failure in any one field rejects the whole record.
    if (!r.ok()) return std::nullopt;
    return config;
}

}  // namespace corvane
