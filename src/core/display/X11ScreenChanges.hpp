#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include "core/display/ScreenRect.hpp"
#include "core/display/X11Connection.hpp"

namespace corvane {

// Tells which ticks have something new to capture: drawing inside the watched area
// (through DAMAGE), changes of the pointer's shape (through XFixes) and of the
// screen's size (through RandR). Without DAMAGE every tick counts as changed.
class X11ScreenChanges {
public:
    struct Changes {
        bool content = false;
        bool cursorShape = false;
        bool screenLayout = false;
    };

    X11ScreenChanges(X11Connection& connection, ScreenRect area, bool watchContent, bool watchCursorShape);
    ~X11ScreenChanges();
    X11ScreenChanges(const X11ScreenChanges&) = delete;
    X11ScreenChanges& operator=(const X11ScreenChanges&) = delete;

    // Reads the events that arrived since the previous call.
    Changes poll();

private:
    X11Connection& connection_;
    ScreenRect area_;
    Damage damage_ = 0;
    int damageEventBase_ = -1;
    int fixesEventBase_ = -1;
    int randrEventBase_ = -1;
};

}  // namespace corvane
