#include "core/models/WirelessDisplayConfig.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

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

}  // namespace corvane
