#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <memory>

namespace corvane {

// One Xlib connection, used by one thread at a time. Protocol errors on it are
// recorded instead of reaching Xlib's default handler (which ends the process), and a
// broken connection sets `lost()` instead of calling exit(), so a capture can stop
// cleanly when the X server goes away.
class X11Connection {
public:
    // The display named by DISPLAY; nullptr when it cannot be opened.
    static std::unique_ptr<X11Connection> open();

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    int screen() const { return DefaultScreen(display_); }

    // Whether the server offers the extension, asked through the core protocol only
    // (libXrandr keeps per-connection data it never frees when asked about a missing RandR).
    bool hasExtension(const char* name) const;

    // True once the server connection broke; Xlib calls then return at once and fail.
    bool lost() const { return lost_.load(std::memory_order_relaxed); }

    // Waits until the server has handled every request sent so far and tells whether
    // none of the requests since the previous check raised an error.
    bool syncWithoutErrors();

private:
    explicit X11Connection(Display* display) : display_(display) {}

    static int recordError(Display* display, XErrorEvent* event);
    static int recordIOError(Display* display);
    static void markLost(Display* display, void* connection);

    Display* display_;
    std::atomic<bool> lost_{false};
    std::atomic<int> lastErrorCode_{0};
};

}  // namespace corvane
