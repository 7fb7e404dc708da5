/*
 * At construction, subscribes the root window to DAMAGE reports, XFixes cursor-shape notices and
 * RandR screen changes, as far as the caller asks and the server offers each. poll then drains
 * every pending event into three flags. A damage_ of 0 or an event base of -1 marks a source that
 * is off, and poll checks these before matching event types.
 */
#include "core/display/X11ScreenChanges.hpp"

#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

namespace corvane {

X11ScreenChanges::X11ScreenChanges(X11Connection& connection, ScreenRect area, bool watchContent,
                                   bool watchCursorShape)
    : connection_(connection), area_(area) {
    Display* display = connection.display();
    int errorBase = 0;
    if (watchContent && XDamageQueryExtension(display, &damageEventBase_, &errorBase)) {
        // The bounding-box level sends one event each time the damaged extent grows,
        // far fewer than one per drawing request, and the extent always covers what changed.
        damage_ = XDamageCreate(display, connection.root(), XDamageReportBoundingBox);
        // If the server raised an error while creating the damage object, damage_ returns to 0 and
        // every tick counts as changed.
        if (!connection.syncWithoutErrors()) damage_ = 0;
    }
    if (watchCursorShape && XFixesQueryExtension(display, &fixesEventBase_, &errorBase)) {
        XFixesSelectCursorInput(display, connection.root(), XFixesDisplayCursorNotifyMask);
    } else {
        fixesEventBase_ = -1;
    }
    // hasExtension is asked first so libXrandr is only queried when the server has RandR.
    if (connection.hasExtension(RANDR_NAME) && XRRQueryExtension(display, &randrEventBase_, &errorBase)) {
        XRRSelectInput(display, connection.root(), RRScreenChangeNotifyMask);
    } else {
        randrEventBase_ = -1;
    }
}

X11ScreenChanges::~X11ScreenChanges() {
    if (damage_) XDamageDestroy(connection_.display(), damage_);
}

X11ScreenChanges::Changes X11ScreenChanges::poll() {
    Display* display = connection_.display();
    Changes changes;
    // Without damage every poll reports content; with damage, only reports that touch the watched
    // area do.
    changes.content = damage_ == 0;
    bool damaged = false;
    while (!connection_.lost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (damage_ && event.type == damageEventBase_ + XDamageNotify) {
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            damaged = true;
            const ScreenRect extent{notify.area.x, notify.area.y, notify.area.width, notify.area.height};
            // Damage outside the area still counts as damaged, so it is subtracted below, but it
            // does not mark content.
            if (extent.intersects(area_)) changes.content = true;
        } else if (fixesEventBase_ >= 0 && event.type == fixesEventBase_ + XFixesCursorNotify) {
            changes.cursorShape = true;
        } else if (randrEventBase_ >= 0 && event.type == randrEventBase_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);  // so the root window's size reads anew
            changes.screenLayout = true;
        }
    }
    // Emptying the damage makes the next drawing report itself again.
    if (damaged) XDamageSubtract(display, damage_, None, None);
    return changes;
}

}  // namespace corvane
