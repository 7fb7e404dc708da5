#include "core/display/X11Connection.hpp"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace corvane {

namespace {

// Xlib's error handlers are process-wide; ours answer for the connections opened
// here and pass every other connection's errors to whatever handler was there before.
struct HandlerRegistry {
    // Recursive: closing a connection holds it while Xlib may report that connection's last errors.
    std::recursive_mutex lock;
    std::vector<X11Connection*> connections;
    XErrorHandler previousErrorHandler = nullptr;
    XIOErrorHandler previousIOErrorHandler = nullptr;
};

HandlerRegistry& registry() {
    static HandlerRegistry instance;
    return instance;
}

X11Connection* findConnection(Display* display) {
    HandlerRegistry& r = registry();
    std::lock_guard guard(r.lock);
    const auto it = std::find_if(r.connections.begin(), r.connections.end(),
                                 [&](X11Connection* c) { return c->display() == display; });
    return it == r.connections.end() ? nullptr : *it;
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        XInitThreads();
        HandlerRegistry& r = registry();
        r.previousErrorHandler = XSetErrorHandler(&X11Connection::recordError);
        r.previousIOErrorHandler = XSetIOErrorHandler(&X11Connection::recordIOError);
    });
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    // Each extension library creates its bookkeeping on first use without a lock;
    // the first connection makes that happen once, before threads can race on it.
    static std::once_flag extensionsReady;
    std::call_once(extensionsReady, [display] {
        int eventBase = 0;
        int errorBase = 0;
        XShmQueryExtension(display);
        XDamageQueryExtension(display, &eventBase, &errorBase);
        XFixesQueryExtension(display, &eventBase, &errorBase);
        int opcode = 0;
        if (XQueryExtension(display, RANDR_NAME, &opcode, &eventBase, &errorBase)) {
            XRRQueryExtension(display, &eventBase, &errorBase);
        }
    });
    std::unique_ptr<X11Connection> connection(new X11Connection(display));
    XSetIOErrorExitHandler(display, &X11Connection::markLost, connection.get());
    HandlerRegistry& r = registry();
    std::lock_guard guard(r.lock);
    r.connections.push_back(connection.get());
    return connection;
}

X11Connection::~X11Connection() {
    // Closed and forgotten in one step, so a connection opened meanwhile at the same
    // address is never mistaken for this one.
    HandlerRegistry& r = registry();
    std::lock_guard guard(r.lock);
    XCloseDisplay(display_);
    std::erase(r.connections, this);
}

bool X11Connection::hasExtension(const char* name) const {
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    return XQueryExtension(display_, name, &opcode, &eventBase, &errorBase) != 0;
}

bool X11Connection::syncWithoutErrors() {
    XSync(display_, False);
    return lastErrorCode_.exchange(0) == 0 && !lost();
}

int X11Connection::recordError(Display* display, XErrorEvent* event) {
    if (X11Connection* connection = findConnection(display)) {
        connection->lastErrorCode_.store(event->error_code);
        return 0;
    }
    XErrorHandler previous = registry().previousErrorHandler;
    return previous ? previous(display, event) : 0;
}

int X11Connection::recordIOError(Display* display) {
    // Returning lets Xlib go on to the connection's exit handler (markLost).
    if (findConnection(display)) return 0;
    XIOErrorHandler previous = registry().previousIOErrorHandler;
    return previous ? previous(display) : 0;
}

void X11Connection::markLost(Display*, void* connection) {
    static_cast<X11Connection*>(connection)->lost_.store(true);
}

}  // namespace corvane
