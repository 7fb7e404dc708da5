/*
 * Reads an area of the root window in one of two ways. sharedMemory builds an XImage over a SysV
 * segment attached to the server, which XShmGetImage refills in place. plain asks XGetImage for a
 * new image on every grab. Either way grab hands out pixels only after isBgrx accepts them, and
 * releaseImage undoes whichever setup was made, both from the destructor and before each plain
 * read.
 */
#include "core/display/X11ScreenGrabber.hpp"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace corvane {

namespace {

bool isBgrx(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
           image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

}  // namespace

// Both the default visual's masks and byte order and the pixmap format for the default depth must
// fit. When several formats list that depth, the last one decides, and no listed format gives
// false.
bool X11ScreenGrabber::supportsScreenLayout(X11Connection& connection) {
    Display* display = connection.display();
    const Visual* visual = DefaultVisual(display, connection.screen());
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF ||
        ImageByteOrder(display) != LSBFirst) {
        return false;
    }
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool supported = false;
    for (int i = 0; formats && i < count; ++i) {
        if (formats[i].depth == DefaultDepth(display, connection.screen())) supported = formats[i].bits_per_pixel == 32;
    }
    if (formats) XFree(formats);
    return supported;
}

std::unique_ptr<X11ScreenGrabber> X11ScreenGrabber::sharedMemory(X11Connection& connection, int width, int height) {
    Display* display = connection.display();
    if (!XShmQueryExtension(display)) return nullptr;
    // The grabber is owned before any step can fail, so each early return runs its destructor,
    // which releases whatever part was already set up.
    std::unique_ptr<X11ScreenGrabber> grabber(new X11ScreenGrabber(connection, width, height));
    grabber->shared_ = true;
    grabber->segment_.shmid = -1;
    XImage* image = XShmCreateImage(display, DefaultVisual(display, connection.screen()),
                                    DefaultDepth(display, connection.screen()), ZPixmap, nullptr, &grabber->segment_,
                                    width, height);
    if (!image) return nullptr;
    grabber->image_ = image;
    grabber->segment_.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (grabber->segment_.shmid < 0) return nullptr;
    void* address = shmat(grabber->segment_.shmid, nullptr, 0);
    // Marked for removal at once: the segment then lives only while attached, even if we crash.
    shmctl(grabber->segment_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    grabber->segment_.shmaddr = image->data = static_cast<char*>(address);
    // False attaches the segment read-write for the server, which XShmGetImage needs to fill it.
    grabber->segment_.readOnly = False;
    // A remote server accepts the request but fails it with an error: wait for the answer.
    grabber->attached_ = XShmAttach(display, &grabber->segment_) && connection.syncWithoutErrors();
    if (!grabber->attached_) return nullptr;
    return grabber;
}

std::unique_ptr<X11ScreenGrabber> X11ScreenGrabber::plain(X11Connection& connection, int width, int height) {
    return std::unique_ptr<X11ScreenGrabber>(new X11ScreenGrabber(connection, width, height));
}

X11ScreenGrabber::~X11ScreenGrabber() { releaseImage(); }

void X11ScreenGrabber::releaseImage() {
    if (!image_) return;
    if (shared_) {
        if (attached_) {
            XShmDetach(connection_.display(), &segment_);
            // The sync makes the server finish detaching before the local shmdt releases the
            // segment.
            XSync(connection_.display(), False);
        }
        if (segment_.shmaddr) shmdt(segment_.shmaddr);
        image_->data = nullptr;  // the segment is not heap memory for XDestroyImage to free
    }
    XDestroyImage(image_);
    image_ = nullptr;
}

std::optional<BgraImage> X11ScreenGrabber::grab(int x, int y) {
    Display* display = connection_.display();
    if (shared_) {
        if (!XShmGetImage(display, connection_.root(), image_, x, y, AllPlanes)) return std::nullopt;
    } else {
        // Each plain read allocates a new XImage, so the previous one is destroyed first, which
        // ends the validity of the last returned image.
        releaseImage();
        image_ = XGetImage(display, connection_.root(), x, y, static_cast<unsigned>(width_),
                           static_cast<unsigned>(height_), AllPlanes, ZPixmap);
        if (!image_) return std::nullopt;
    }
    // A reply in any other layout gives nothing rather than pixels BgraImage would misread.
    if (!isBgrx(*image_)) return std::nullopt;
    return BgraImage{reinterpret_cast<std::uint8_t*>(image_->data), image_->width, image_->height,
                     image_->bytes_per_line};
}

}  // namespace corvane
