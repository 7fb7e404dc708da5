#pragma once

#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/CompanionPeer.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/MirroredNotification.hpp"

namespace corvane {

// The lists PhoneEventCoordinator keeps, named in its change reports.
enum class PhoneEventList { activePhones, pairedDevices, clipboardHistory, notifications, transfers };

// What PhoneEventCoordinator reports to the front end that shows it. Calls come
// on the thread that recorded the event (a server thread, or the caller's),
// never while the coordinator is locked, so a listener may read it back.
class PhoneEventListener {
public:
    virtual ~PhoneEventListener() = default;

    // A list changed; read it back from the coordinator.
    virtual void listChanged(PhoneEventList) {}
    // A phone that was not active made a request: its first, or its first after it was forgotten.
    virtual void phoneArrived(const CompanionPeer&) {}
    // What a phone sent, as sent (the history may keep a long text shortened).
    virtual void clipboardReceived(const ClipboardSyncEntry&) {}
    virtual void notificationReceived(const MirroredNotification&) {}
    virtual void fileReceived(const LinkFileTransferRecord&) {}
};

}  // namespace corvane
