/*
 * Picks between the ScreenCast portal and X11 capture. A forced choice always wins; otherwise a
 * set WAYLAND_DISPLAY or a session type of "wayland" selects the portal. chooseForThisSession
 * reads both values from the process environment.
 */
#include "core/display/DisplayCaptureSourceChoice.hpp"

#include <algorithm>
#include <cstdlib>

namespace corvane::capturesource {

bool isWaylandSession(std::string_view waylandDisplay, std::string_view sessionType) {
    constexpr std::string_view kWayland = "wayland";
    // ASCII-only comparison: the same under every locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // std::equal with both ranges also compares lengths, so "Wayland" matches but "wayland2" and
    // "" do not. Only the session type is lowered, because kWayland is already lower case.
    return !waylandDisplay.empty() ||
           std::equal(sessionType.begin(), sessionType.end(), kWayland.begin(), kWayland.end(),
                      [&](char a, char b) { return lower(a) == b; });
}

DisplayCaptureSource choose(std::optional<DisplayCaptureSource> forced, std::string_view waylandDisplay,
                            std::string_view sessionType) {
    if (forced) return *forced;
    return isWaylandSession(waylandDisplay, sessionType) ? DisplayCaptureSource::portal : DisplayCaptureSource::x11;
}

DisplayCaptureSource chooseForThisSession(std::optional<DisplayCaptureSource> forced) {
    const auto variable = [](const char* name) {
        // An unset variable reads as empty, which counts neither as a Wayland display nor as a
        // Wayland session type.
        const char* value = std::getenv(name);
        return std::string_view(value ? value : "");
    };
    return choose(forced, variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"));
}

}  // namespace corvane::capturesource
