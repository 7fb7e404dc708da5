#pragma once

#include "core/display/BgraImage.hpp"
#include "core/display/CursorImage.hpp"
#include "core/display/ScreenRect.hpp"
#include "core/display/X11Connection.hpp"

namespace corvane {

// The pointer as it should appear in captured frames: X servers leave it out of
// screen reads, so its image comes from XFixes and is drawn over each frame.
class X11PointerCursor {
public:
    explicit X11PointerCursor(X11Connection& connection) : connection_(connection) {}

    // Reads where the pointer is, and its image when `shapeChanged` or not read yet.
    // True when the cursor drawn inside `area` changed (moved, changed shape, appeared or left).
    bool update(bool shapeChanged, const ScreenRect& area);

    // Draws the cursor over `image`, whose top-left corner is at (`originX`, `originY`) of the root window.
    void drawOnto(const BgraImage& image, int originX, int originY) const;

private:
    ScreenRect drawnRect() const;

    X11Connection& connection_;
    CursorImage image_;
    bool hasImage_ = false;
    bool onScreen_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;
};

}  // namespace corvane
