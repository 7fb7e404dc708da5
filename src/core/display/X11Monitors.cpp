/*
 * Lists the rectangles a capture can target. hasMonitorSupport gates the RandR monitor query, each
 * monitor is clipped to the root window and named through atomName, and a single root-sized entry
 * stands in when nothing usable comes back.
 */
#include "core/display/X11Monitors.hpp"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace corvane {

namespace {

// Presence is asked through hasExtension before any libXrandr call. Monitor lists need 1.5 or
// later: for example, 1.4 gives false and 2.0 gives true.
bool hasMonitorSupport(X11Connection& connection) {
    if (!connection.hasExtension(RANDR_NAME)) return false;
    Display* display = connection.display();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) return false;
    return major > 1 || (major == 1 && minor >= 5);
}

std::string atomName(Display* display, Atom atom) {
    // None and a failed lookup both give an empty string; Xlib's copy of the name is freed after
    // being copied.
    char* name = atom == None ? nullptr : XGetAtomName(display, atom);
    if (!name) return {};
    std::string text(name);
    XFree(name);
    return text;
}

}  // namespace

std::vector<MonitorGeometry> listX11Monitors(X11Connection& connection) {
    Display* display = connection.display();
    const int rootWidth = DisplayWidth(display, connection.screen());
    const int rootHeight = DisplayHeight(display, connection.screen());
    std::vector<MonitorGeometry> monitors;
    if (hasMonitorSupport(connection)) {
        int count = 0;
        // True asks the server for active monitors only.
        XRRMonitorInfo* infos = XRRGetMonitors(display, connection.root(), True, &count);
        for (int i = 0; infos && i < count; ++i) {
            const XRRMonitorInfo& info = infos[i];
            // For example, on a 1920-wide root a monitor at x=-100 with width 500 becomes x=0,
            // width 400, while one starting at x=1920 gets width 0 and is skipped.
            const int x = std::clamp(info.x, 0, rootWidth);
            const int y = std::clamp(info.y, 0, rootHeight);
            const int width = std::min(info.x + info.width, rootWidth) - x;
            const int height = std::min(info.y + info.height, rootHeight) - y;
            if (width <= 0 || height <= 0) continue;
            monitors.push_back(MonitorGeometry{atomName(display, info.name), ScreenRect{x, y, width, height}, info.primary != 0});
        }
        if (infos) XRRFreeMonitors(infos);
    }
    // A root window with no size gives an empty list.
    if (monitors.empty() && rootWidth > 0 && rootHeight > 0) {
        monitors.push_back(MonitorGeometry{"root", ScreenRect{0, 0, rootWidth, rootHeight}, true});
    }
    return monitors;
}

}  // namespace corvane
