// A window that records the keys it receives, for the remote-control tests.
// Usage: corvane_test_key_recorder DISPLAY
// Maps a window on DISPLAY, gives it the input focus, prints "ready", then one
// line per key event: "press NAME" or "release NAME" with the keysym's name.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DISPLAY\n", argv[0]);
        return 2;
    }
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
    for (XEvent event; XNextEvent(display, &event) == 0;) {
        if (event.type != KeyPress && event.type != KeyRelease) continue;
        const KeySym keysym = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(keysym);
        std::printf("%s %s\n", event.type == KeyPress ? "press" : "release", name ? name : "NoSymbol");
        std::fflush(stdout);
    }
    return 0;
}
