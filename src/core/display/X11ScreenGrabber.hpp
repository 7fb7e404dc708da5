#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <optional>

#include "core/display/BgraImage.hpp"
#include "core/display/ScreenRect.hpp"
#include "core/display/X11Connection.hpp"

namespace corvane {

// Copies an area of the root window into memory, either through a shared-memory
// segment the server writes into (MIT-SHM, local servers only) or through plain
// GetImage requests, which work with any server but carry every pixel over the socket.
class X11ScreenGrabber {
public:
    // Whether the screen's pixels are 32-bit blue, green, red, unused in memory.
    static bool supportsScreenLayout(X11Connection& connection);

    // A shared-memory grabber for `size`; nullptr when the server cannot share memory with us.
    static std::unique_ptr<X11ScreenGrabber> sharedMemory(X11Connection& connection, int width, int height);
    static std::unique_ptr<X11ScreenGrabber> plain(X11Connection& connection, int width, int height);

    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // The grabber's width × height at (`x`, `y`) of the root window, valid until the next
    // grab (and writable: the cursor is drawn into it); nothing when the server refused.
    std::optional<BgraImage> grab(int x, int y);

private:
    X11ScreenGrabber(X11Connection& connection, int width, int height)
        : connection_(connection), width_(width), height_(height) {}
    void releaseImage();

    X11Connection& connection_;
    int width_;
    int height_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool shared_ = false;
    bool attached_ = false;
};

}  // namespace corvane
