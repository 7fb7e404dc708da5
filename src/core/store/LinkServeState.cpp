/*
 * Keeps the running server's in-memory lists of paired devices, notifications, clipboard history
 * and transfers, loaded from the store at construction. Each record call updates its list under
 * mutex_ and hands a full copy to writer_, which is flushed on request and at destruction. The
 * same lock guards the peer sightings and the server and display flags that feed the live tile. A
 * command listener forwards connect-device requests to a callback.
 */
#include "core/store/LinkServeState.hpp"

namespace corvane {

// The list loads read from store_, so store_ must be set up before them.
LinkServeState::LinkServeState(LinkStore store, QuorSuiteTelemetryBus telemetry, QuorSuiteCommandBus commands)
    : store_(std::move(store)),
      pairedDevices_(store_.loadPairedDevices()),
      notifications_(store_.loadNotifications()),
      clipboard_(store_.loadClipboardHistory()),
      transfers_(store_.loadTransfers()),
      writer_(store_),
      telemetry_(std::move(telemetry)),
      commands_(std::move(commands)) {}

// The command listener is dropped first, then pending writes are flushed, and the live tile is
// cleared last.
LinkServeState::~LinkServeState() {
    listener_.reset();
    writer_.flush();
    telemetry_.clearLiveTile(QuorSuiteApp::corvane());
}

// Takes the same steps as LinkServeOverrides::resolve, but under mutex_ and on this state's own
// store.
LinkSettings LinkServeState::resolveSettings(const LinkServeOverrides& overrides) {
    std::lock_guard lock(mutex_);
    auto stored = store_.loadStoredSettings();
    if (!stored) {
        stored = store_.loadSettings();
        store_.saveSettings(*stored);
    }
    LinkSettings settings = *stored;
    if (overrides.port) settings.serverPort = *overrides.port;
    if (overrides.pairingPIN) settings.pairingPIN = *overrides.pairingPIN;
    if (overrides.sessionToken) settings.sessionToken = *overrides.sessionToken;
    if (overrides.downloadDirectory) settings.downloadDirectory = *overrides.downloadDirectory;
    if (overrides.requireAuthentication) settings.requireAuthentication = *overrides.requireAuthentication;
    if (overrides.save && !(settings == *stored)) store_.saveSettings(settings);
    return settings;
}

namespace {

// Puts `item` at the front of one history in memory and keeps the first `limit`; returns a copy to save.
template <typename Item>
std::vector<Item> prepended(std::vector<Item>& list, Item item, std::size_t limit) {
    // With limit 3, prepending d to [a, b, c] leaves [d, a, b]; the oldest entries fall off the
    // end.
    list.insert(list.begin(), std::move(item));
    if (list.size() > limit) list.erase(list.begin() + static_cast<std::ptrdiff_t>(limit), list.end());
    return list;
}

}  // namespace

std::vector<LinkStoreLoadReport> LinkServeState::takeLoadReports() {
    std::lock_guard lock(mutex_);
    return store_.takeLoadReports();
}

void LinkServeState::recordNotification(const MirroredNotification& notification) {
    std::lock_guard lock(mutex_);
    writer_.saveNotifications(prepended(notifications_, notification, LinkStore::maxNotifications));
}

void LinkServeState::recordClipboard(const ClipboardSyncEntry& entry) {
    std::lock_guard lock(mutex_);
    // Only the history's share of a long text is kept in memory.
    writer_.saveClipboardHistory(prepended(clipboard_, entry.shortenedTo(LinkStore::maxClipboardTextBytes),
                                           LinkStore::maxClipboardEntries));
}

void LinkServeState::recordTransfer(const LinkFileTransferRecord& transfer) {
    std::lock_guard lock(mutex_);
    writer_.saveTransfers(prepended(transfers_, transfer, LinkStore::maxTransfers));
}

void LinkServeState::flush() { writer_.flush(); }

void LinkServeState::recordPeer(const CompanionPeer& peer) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // peersSeen_ holds the steady-clock time of each peer's last write, not of its every request.
    const auto seen = peersSeen_.find(peer.id);
    const bool isNew = seen == peersSeen_.end();
    // Every protected request reports its peer: the file is not rewritten for each.
    if (!isNew && now - seen->second < pairedDeviceRefreshInterval) return;
    peersSeen_[peer.id] = now;
    pairedDevices_ = LinkStore::upserted(std::move(pairedDevices_), PairedDeviceRecord("lan:" + peer.id, peer.name,
                                                                                       peer.platform, peer.remoteAddress,
                                                                                       peer.lastSeen));
    // As on disk: the newest 50.
    if (pairedDevices_.size() > LinkStore::maxPairedDevices)
        pairedDevices_.erase(pairedDevices_.begin() + LinkStore::maxPairedDevices, pairedDevices_.end());
    writer_.savePairedDevices(pairedDevices_);
    // Only a new peer changes the peer count on the tile, so a repeat sighting skips publishing.
    if (isNew) publishTileLocked();
}

void LinkServeState::setServerRunning(bool running) {
    std::lock_guard lock(mutex_);
    // Repeated calls with the same value publish nothing.
    if (serverRunning_ == running) return;
    serverRunning_ = running;
    publishTileLocked();
}

void LinkServeState::setDisplayStreaming(bool streaming) {
    std::lock_guard lock(mutex_);
    if (displayStreaming_ == streaming) return;
    displayStreaming_ = streaming;
    publishTileLocked();
}

// Counts the distinct peer ids recorded since construction; none of these methods ever removes
// one.
int LinkServeState::companionPeerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(peersSeen_.size());
}

// The caller must already hold mutex_, as every caller here does.
void LinkServeState::publishTileLocked() {
    // A headless server has no Android devices or mirrors of its own.
    store_.publishLiveTile({}, 0, static_cast<int>(peersSeen_.size()), serverRunning_, displayStreaming_, telemetry_);
}

void LinkServeState::startListening(std::function<void(const QuorSuiteCommandEnvelope&)> onConnectDevice) {
    // Envelopes of any other kind are ignored. The handler is built before the lock is taken, and
    // only the replacement of the listener happens under the lock.
    auto handler = [onConnectDevice = std::move(onConnectDevice)](const QuorSuiteCommandEnvelope& envelope) {
        if (envelope.kind == QuorSuiteCommandKind::linkConnectDevice()) onConnectDevice(envelope);
    };
    std::lock_guard lock(mutex_);
    listener_ = commands_.startListening(QuorSuiteApp::corvane(), std::move(handler));
}

}  // namespace corvane
