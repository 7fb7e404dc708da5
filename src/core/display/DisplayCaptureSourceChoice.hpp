#pragma once

#include <optional>
#include <string_view>

#include "core/models/WirelessDisplayConfig.hpp"

namespace corvane::capturesource {

// A Wayland session: WAYLAND_DISPLAY set (not empty) or XDG_SESSION_TYPE "wayland" (any letter case).
bool isWaylandSession(std::string_view waylandDisplay, std::string_view sessionType);

// `forced` when given; otherwise the portal in a Wayland session (its X server, XWayland,
// shows only X clients), else X11.
DisplayCaptureSource choose(std::optional<DisplayCaptureSource> forced, std::string_view waylandDisplay,
                            std::string_view sessionType);

// The same for this process's environment.
DisplayCaptureSource chooseForThisSession(std::optional<DisplayCaptureSource> forced);

}  // namespace corvane::capturesource
