/*
 * Opens a separate Xlib connection to the named server and sends drawing, RandR monitor and
 * pointer requests to its root window. Each of these ends with XSync, so the server has handled
 * the request before the call returns. ScreenAnimation runs its own TestScreen on a thread and
 * repaints a 32×32 corner in a stepping colour until its destructor clears the flag and joins.
 * Callers check connected() first, because the other methods use display_ as it is.
 */
#include "TestScreen.hpp"

#include <X11/extensions/Xrandr.h>

namespace corvane::testing {

// XOpenDisplay gives null when no server answers at that name, and connected() reports this.
TestScreen::TestScreen(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {}

TestScreen::~TestScreen() {
    if (display_) XCloseDisplay(display_);
}

void TestScreen::fill(int x, int y, int width, int height, std::uint32_t rgb) {
    const Window root = DefaultRootWindow(display_);
    GC gc = XCreateGC(display_, root, 0, nullptr);
    XSetForeground(display_, gc, rgb);
    // IncludeInferiors lets the fill paint over any child windows instead of being clipped by
    // them.
    XSetSubwindowMode(display_, gc, IncludeInferiors);
    XFillRectangle(display_, root, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    // Waiting for the server here means that a capture started after fill() returns already sees
    // the new pixels.
    XSync(display_, False);
}

void TestScreen::addMonitor(const std::string& name, int x, int y, int width, int height, bool primary) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, 0);
    monitor->name = XInternAtom(display_, name.c_str(), False);
    monitor->x = x;
    monitor->y = y;
    monitor->width = width;
    monitor->height = height;
    // The physical size is a quarter of the pixel size, so a 640-pixel-wide monitor gets 160 as
    // its mwidth.
    monitor->mwidth = width / 4;
    monitor->mheight = height / 4;
    monitor->primary = primary;
    XRRSetMonitor(display_, DefaultRootWindow(display_), monitor);
    // The server holds the definition once XRRSetMonitor has been sent, so the local structure is
    // released at once.
    XRRFreeMonitors(monitor);
    XSync(display_, False);
}

void TestScreen::removeMonitor(const std::string& name) {
    XRRDeleteMonitor(display_, DefaultRootWindow(display_), XInternAtom(display_, name.c_str(), False));
    XSync(display_, False);
}

void TestScreen::movePointer(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
}

ScreenAnimation::ScreenAnimation(const std::string& displayName, std::chrono::microseconds pause) {
    // displayName is copied into the lambda, so the thread never reads the caller's string after
    // the constructor returns.
    thread_ = std::thread([this, displayName, pause] {
        TestScreen screen(displayName);
        std::uint32_t colour = 0;
        while (screen.connected() && running_.load()) {
            // Adding the step changes the colour on every pass, and the 24-bit mask keeps it a
            // 0xRRGGBB value when the sum carries past the top byte.
            colour = (colour + 0x050301) & 0xFFFFFF;
            screen.fill(0, 0, 32, 32, colour);
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
    });
}

ScreenAnimation::~ScreenAnimation() {
    // The loop checks the flag once per fill, so the join waits for at most one more fill and one
    // pause.
    running_.store(false);
    thread_.join();
}

}  // namespace corvane::testing
