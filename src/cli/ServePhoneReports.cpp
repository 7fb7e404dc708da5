/*
 * Passes each phone event from the PhoneEventListener interface to the print callback. Each one
 * goes under the event name that ServeEventText dispatches on, with the record's toJSON output as
 * its data.
 */
#include "cli/ServePhoneReports.hpp"

namespace corvane::cli {

void ServePhoneReports::phoneArrived(const CompanionPeer& peer) { print_("peer", peer.toJSON()); }

void ServePhoneReports::clipboardReceived(const ClipboardSyncEntry& entry) { print_("clipboard", entry.toJSON()); }

void ServePhoneReports::notificationReceived(const MirroredNotification& notification) {
    print_("notification", notification.toJSON());
}

void ServePhoneReports::fileReceived(const LinkFileTransferRecord& record) { print_("upload", record.toJSON()); }

}  // namespace corvane::cli
