/*
 * Keeps the pointer's XFixes image and position, which update refreshes each tick, and drawOnto
 * paints them into captured frames. update compares the drawn rectangle before and after reading,
 * so the capture loop repaints only when the cursor's look inside the area changed.
 */
#include "core/display/X11PointerCursor.hpp"

#include <X11/extensions/Xfixes.h>

namespace corvane {

ScreenRect X11PointerCursor::drawnRect() const {
    // The rectangle is empty while the pointer is on another screen or no image has been read yet.
    if (!onScreen_ || !hasImage_) return {};
    // The hotspot is subtracted so the image's hot pixel lands on the pointer. For example, a
    // pointer at (100,50) with hotspot (4,2) draws from (96,48).
    return ScreenRect{pointerX_ - image_.xhot, pointerY_ - image_.yhot, image_.width, image_.height};
}

bool X11PointerCursor::update(bool shapeChanged, const ScreenRect& area) {
    Display* display = connection_.display();
    const ScreenRect before = drawnRect();
    bool reshaped = false;
    if (shapeChanged || !hasImage_) {
        // A failed read keeps the previous image and leaves reshaped false.
        if (XFixesCursorImage* cursor = XFixesGetCursorImage(display)) {
            image_.width = cursor->width;
            image_.height = cursor->height;
            image_.xhot = cursor->xhot;
            image_.yhot = cursor->yhot;
            // XFixes hands out one pixel per `unsigned long`; the buffer is kept for the next shape.
            image_.pixels.resize(static_cast<std::size_t>(cursor->width) * cursor->height);
            for (std::size_t i = 0; i < image_.pixels.size(); ++i) {
                image_.pixels[i] = static_cast<std::uint32_t>(cursor->pixels[i]);
            }
            XFree(cursor);
            hasImage_ = true;
            reshaped = true;
        }
    }
    Window rootReturn = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    onScreen_ = XQueryPointer(display, connection_.root(), &rootReturn, &child, &pointerX_, &pointerY_, &windowX,
                              &windowY, &mask) != 0;
    const ScreenRect after = drawnRect();
    if (!reshaped && before == after) return false;
    // Either rectangle counts, so a cursor leaving the area still repaints the spot it left.
    return before.intersects(area) || after.intersects(area);
}

void X11PointerCursor::drawOnto(const BgraImage& image, int originX, int originY) const {
    const ScreenRect rect = drawnRect();
    if (rect.width == 0) return;
    image_.compositeOnto(image, rect.x - originX, rect.y - originY);
}

}  // namespace corvane
