// A window that records the keys it receives, for the remote-control tests.
// Usage: corvane_test_key_recorder DISPLAY [REPAINT_MS]
// Maps a window on DISPLAY, gives it the input focus, prints "ready", then one
// line per key event: "press NAME" or "release NAME" with the keysym's name.
// With REPAINT_MS the window changes colour that often, so a display capture
// always has a new frame to send.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s DISPLAY [REPAINT_MS]\n", argv[0]);
        return 2;
    }
    const int repaintMs = argc == 3 ? std::atoi(argv[2]) : -1;
    Display* display = XOpenDisplay(argv[1]);
    if (!display) return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ExposureMask);
    XMapWindow(display, window);
    // Wait until the window is viewable before it can take the focus.
    for (XEvent event; XNextEvent(display, &event) == 0 && event.type != Expose;) {
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    unsigned long colour = 0;
    while (true) {
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (poll(&connection, 1, repaintMs) == 0) {
                colour = (colour + 0x203040) & 0xFFFFFF;
                XSetWindowBackground(display, window, colour);
                XClearWindow(display, window);
                XFlush(display);
                continue;
            }
        }
        XEvent event;
        if (XNextEvent(display, &event) != 0) return 0;
        if (event.type != KeyPress && event.type != KeyRelease) continue;
        const KeySym keysym = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(keysym);
        std::printf("%s %s\n", event.type == KeyPress ? "press" : "release", name ? name : "NoSymbol");
        std::fflush(stdout);
    }
}
