/*
 * Gathers the events the companion server reports (phone sightings, clipboard texts, notifications
 * and uploaded files) into in-memory histories, saves them through writer_, and passes them on to
 * the listener. serverCallbacks wires the server's callbacks to these handlers. One mutex guards
 * all state: each change is made and saved under the lock, then report and the listener are called
 * after it is released. A live tile summing up Android devices, mirrors, active phones and server
 * state is republished when its inputs change, with unchanged tiles held back until a refresh
 * interval passes. close flushes pending writes and clears the tile once.
 */
#include "core/companion/phones/PhoneEventCoordinator.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kit/suite/QuorSuiteApp.hpp"

namespace corvane {
namespace {

// Puts `item` at the front of a history and keeps the first `limit`.
template <typename Item>
void prepend(std::vector<Item>& list, Item item, std::size_t limit) {
    // For example, with limit 3, list [b,c,d] and item a, the insert gives [a,b,c,d] and the erase
    // leaves [a,b,c].
    list.insert(list.begin(), std::move(item));
    if (list.size() > limit) list.erase(list.begin() + static_cast<std::ptrdiff_t>(limit), list.end());
}

}  // namespace

PhoneEventCoordinator::PhoneEventCoordinator(LinkStore store, QuorSuiteTelemetryBus telemetry,
                                             PhoneEventListener& listener, Clock now)
    : now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })),
      listener_(listener),
      store_(std::move(store)),
      pairedDevices_(store_.loadPairedDevices()),
      clipboard_(store_.loadClipboardHistory()),
      notifications_(store_.loadNotifications()),
      transfers_(store_.loadTransfers()),
      writer_(store_),
      telemetry_(std::move(telemetry)) {
    // A history read from an older file may hold more than is kept now.
    for (auto& entry : clipboard_) entry = entry.shortenedTo(LinkStore::maxClipboardTextBytes);
}

PhoneEventCoordinator::~PhoneEventCoordinator() { close(); }

LinkCompanionServerCallbacks PhoneEventCoordinator::serverCallbacks() {
    LinkCompanionServerCallbacks callbacks;
    // The lambdas capture this, so the coordinator must outlive any server that holds these
    // callbacks.
    callbacks.onPeerActivity = [this](const CompanionPeer& peer) { phoneSeen(peer); };
    callbacks.onClipboardReceived = [this](const ClipboardSyncEntry& entry) { receiveClipboard(entry); };
    callbacks.onNotificationReceived = [this](const MirroredNotification& notification) {
        receiveNotification(notification);
    };
    callbacks.onFileUploaded = [this](const LinkFileTransferRecord& record) { receiveFile(record); };
    return callbacks;
}

// --- phones ---

PairedDeviceRecord PhoneEventCoordinator::pairedRecordOf(const CompanionPeer& peer) {
    // The "lan:" prefix sets peer ids apart in the paired list, and every sighting of a peer maps
    // to the same record id.
    return PairedDeviceRecord("lan:" + peer.id, peer.name, peer.platform, peer.remoteAddress, peer.lastSeen);
}

// The caller holds mutex_. Drops phones last seen before now minus phoneLifetime, sparing the id
// in keep, and returns whether any were dropped.
bool PhoneEventCoordinator::forgetIdleLocked(TimePoint now, const std::string* keep) {
    const auto cutoff = now - phoneLifetime;
    return std::erase_if(phones_, [&](const CompanionPeer& phone) {
               return phone.lastSeen < cutoff && (!keep || phone.id != *keep);
           }) > 0;
}

void PhoneEventCoordinator::phoneSeen(const CompanionPeer& peer) {
    bool arrived = false;
    bool paired = false;
    {
        std::lock_guard lock(mutex_);
        const auto now = now_();
        // The current peer is spared so its old lastSeen can still be compared just below.
        forgetIdleLocked(now, &peer.id);
        const auto known = std::find_if(phones_.begin(), phones_.end(),
                                        [&](const CompanionPeer& phone) { return phone.id == peer.id; });
        // A phone back after its lifetime arrives anew, even before a refresh forgot it.
        arrived = known == phones_.end() || known->lastSeen < now - phoneLifetime;
        if (known != phones_.end())
            *known = peer;
        else
            phones_.insert(phones_.begin(), peer);
        // While over maxActivePhones, the least recently seen phone is removed, one at a time.
        while (phones_.size() > maxActivePhones) {
            phones_.erase(std::min_element(phones_.begin(), phones_.end(), [](const CompanionPeer& a, const CompanionPeer& b) {
                return a.lastSeen < b.lastSeen;
            }));
        }
        // Every protected request reports its phone: the file is rewritten only for news.
        paired = storeSightingLocked(pairedRecordOf(peer));
        // Published under the lock, so the tile's phone count matches phones_.
        publishTileLocked();
    }
    // The listener and the reports run after the lock is released.
    if (arrived) listener_.phoneArrived(peer);
    report(PhoneEventList::activePhones);
    if (paired) report(PhoneEventList::pairedDevices);
}

bool PhoneEventCoordinator::storeSightingLocked(const PairedDeviceRecord& record) {
    const auto stored = std::find_if(pairedDevices_.begin(), pairedDevices_.end(),
                                     [&](const PairedDeviceRecord& device) { return device.id == record.id; });
    // A sighting that needsStoringOver rejects against the stored record returns false here, with
    // no write and no report.
    if (!record.needsStoringOver(stored == pairedDevices_.end() ? nullptr : &*stored)) return false;
    // The list is capped right after the upsert, so memory holds what the file holds.
    pairedDevices_ = LinkStore::upserted(std::move(pairedDevices_), record);
    // As on disk.
    if (pairedDevices_.size() > LinkStore::maxPairedDevices)
        pairedDevices_.erase(pairedDevices_.begin() + LinkStore::maxPairedDevices, pairedDevices_.end());
    // Saving while the lock is held makes saves reach the writer in the same order as the state
    // changes.
    writer_.savePairedDevices(pairedDevices_);
    return true;
}

void PhoneEventCoordinator::rememberDevices(const std::vector<PairedDeviceRecord>& records) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // The call comes before the ||, so it runs for every record even after one has already
        // changed something.
        for (const auto& record : records) changed = storeSightingLocked(record) || changed;
    }
    if (changed) report(PhoneEventList::pairedDevices);
}

// --- histories ---

void PhoneEventCoordinator::recordClipboard(const ClipboardSyncEntry& entry) {
    {
        std::lock_guard lock(mutex_);
        // Only the history's share of a long text is kept, as in the file.
        prepend(clipboard_, entry.shortenedTo(LinkStore::maxClipboardTextBytes), LinkStore::maxClipboardEntries);
        writer_.saveClipboardHistory(clipboard_);
    }
    report(PhoneEventList::clipboardHistory);
}

void PhoneEventCoordinator::receiveClipboard(const ClipboardSyncEntry& entry) {
    // The history is updated before the listener hears of the entry.
    recordClipboard(entry);
    listener_.clipboardReceived(entry);
}

void PhoneEventCoordinator::receiveNotification(const MirroredNotification& notification) {
    {
        std::lock_guard lock(mutex_);
        prepend(notifications_, notification, LinkStore::maxNotifications);
        writer_.saveNotifications(notifications_);
    }
    report(PhoneEventList::notifications);
    listener_.notificationReceived(notification);
}

void PhoneEventCoordinator::recordTransfer(const LinkFileTransferRecord& record) {
    {
        std::lock_guard lock(mutex_);
        prepend(transfers_, record, LinkStore::maxTransfers);
        writer_.saveTransfers(transfers_);
    }
    report(PhoneEventList::transfers);
}

void PhoneEventCoordinator::receiveFile(const LinkFileTransferRecord& record) {
    recordTransfer(record);
    listener_.fileReceived(record);
}

void PhoneEventCoordinator::clearClipboardHistory() {
    {
        std::lock_guard lock(mutex_);
        clipboard_.clear();
        writer_.saveClipboardHistory(clipboard_);
    }
    report(PhoneEventList::clipboardHistory);
}

void PhoneEventCoordinator::markAllNotificationsRead() {
    {
        std::lock_guard lock(mutex_);
        for (auto& notification : notifications_) notification.isRead = true;
        writer_.saveNotifications(notifications_);
    }
    report(PhoneEventList::notifications);
}

void PhoneEventCoordinator::removeNotification(const Uuid& id) {
    {
        std::lock_guard lock(mutex_);
        // An unknown id removes nothing, yet the list is still saved and reported.
        std::erase_if(notifications_, [&](const MirroredNotification& notification) { return notification.id == id; });
        writer_.saveNotifications(notifications_);
    }
    report(PhoneEventList::notifications);
}

void PhoneEventCoordinator::clearNotifications() {
    {
        std::lock_guard lock(mutex_);
        notifications_.clear();
        writer_.saveNotifications(notifications_);
    }
    report(PhoneEventList::notifications);
}

// --- reading ---

std::vector<CompanionPeer> PhoneEventCoordinator::activePhones() const {
    std::lock_guard lock(mutex_);
    // Idle phones can remain in phones_ until refresh or phoneSeen forgets them, so they are
    // filtered out here.
    const auto cutoff = now_() - phoneLifetime;
    std::vector<CompanionPeer> active;
    std::copy_if(phones_.begin(), phones_.end(), std::back_inserter(active),
                 [&](const CompanionPeer& phone) { return phone.lastSeen >= cutoff; });
    return active;
}

std::vector<PairedDeviceRecord> PhoneEventCoordinator::pairedDevices() const {
    std::lock_guard lock(mutex_);
    return pairedDevices_;
}

std::vector<ClipboardSyncEntry> PhoneEventCoordinator::clipboardHistory() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

std::vector<MirroredNotification> PhoneEventCoordinator::notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
}

int PhoneEventCoordinator::unreadNotificationCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(notifications_.begin(), notifications_.end(),
                                          [](const MirroredNotification& notification) { return !notification.isRead; }));
}

std::vector<LinkFileTransferRecord> PhoneEventCoordinator::transfers() const {
    std::lock_guard lock(mutex_);
    return transfers_;
}

std::vector<LinkStoreLoadReport> PhoneEventCoordinator::takeLoadReports() {
    std::lock_guard lock(mutex_);
    // Delegates to the store while holding the mutex, which also guards store_.
    return store_.takeLoadReports();
}

// --- tile ---

void PhoneEventCoordinator::setAndroidDevices(std::vector<AndroidDevice> devices, int activeMirrorCount) {
    std::lock_guard lock(mutex_);
    androidDevices_ = std::move(devices);
    activeMirrorCount_ = activeMirrorCount;
    // Each setter republishes the tile at once, and publishTileLocked skips an identical tile
    // inside the refresh interval.
    publishTileLocked();
}

void PhoneEventCoordinator::setServerRunning(bool running) {
    std::lock_guard lock(mutex_);
    serverRunning_ = running;
    publishTileLocked();
}

void PhoneEventCoordinator::setDisplayStreaming(bool streaming) {
    std::lock_guard lock(mutex_);
    displayStreaming_ = streaming;
    publishTileLocked();
}

void PhoneEventCoordinator::refresh() {
    bool forgot = false;
    {
        std::lock_guard lock(mutex_);
        // Nothing is spared here, and the active-phone list is reported only when a phone was
        // actually dropped.
        forgot = forgetIdleLocked(now_());
        publishTileLocked();
    }
    if (forgot) report(PhoneEventList::activePhones);
}

void PhoneEventCoordinator::publishTileLocked() {
    // After close, the tile stays cleared: nothing is published again.
    if (closed_) return;
    const auto now = now_();
    const auto cutoff = now - phoneLifetime;
    const auto phones = std::count_if(phones_.begin(), phones_.end(),
                                      [&](const CompanionPeer& phone) { return phone.lastSeen >= cutoff; });
    auto tile = LinkStore::makeLiveActivityTile(androidDevices_, activeMirrorCount_, static_cast<int>(phones),
                                                serverRunning_, displayStreaming_);
    // If the clock has moved back before the last publish, the tile counts as stale and is
    // published.
    const bool fresh = lastTile_ && now >= lastTilePublish_ && now - lastTilePublish_ < unchangedTileRefreshInterval;
    if (fresh) {
        auto comparable = tile;
        // The last timestamp is copied in, so only content counts. An identical tile inside
        // unchangedTileRefreshInterval is skipped, and once the interval has passed it is sent
        // again even if unchanged.
        comparable.timestamp = lastTile_->timestamp;
        if (comparable == *lastTile_) return;
    }
    telemetry_.publishLiveTile(tile, true);
    lastTile_ = std::move(tile);
    lastTilePublish_ = now;
}

// --- end ---

void PhoneEventCoordinator::flush() { writer_.flush(); }

void PhoneEventCoordinator::close() {
    // The flush runs on every call. The exchange on closed_ means a second close, such as the
    // destructor after an explicit close, does not clear the tile again.
    writer_.flush();
    std::lock_guard lock(mutex_);
    if (std::exchange(closed_, true)) return;
    telemetry_.clearLiveTile(QuorSuiteApp::corvane());
}

// Runs without mutex_, and every caller releases the lock before calling it.
void PhoneEventCoordinator::report(PhoneEventList list) { listener_.listChanged(list); }

}  // namespace corvane
