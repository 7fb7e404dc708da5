#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/CompanionPeer.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/models/MirroredNotification.hpp"
#include "core/store/LinkStore.hpp"
#include "core/store/LinkStoreWriter.hpp"
#include "kit/suite/QuorSuiteCommandBus.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace corvane {

// Options that override the stored settings for one run of the server.
struct LinkServeOverrides {
    std::optional<std::uint16_t> port;
    std::optional<std::string> pairingPIN;
    std::optional<std::string> sessionToken;
    std::optional<std::string> downloadDirectory;
    std::optional<bool> requireAuthentication;
    // Write the overrides into the settings file too.
    bool save = false;
};

// What a headless companion server keeps between runs and shows to the
// suite: its settings and histories in the store, Corvane's live tile, and
// the connect commands other suite applications send it. Thread-safe: the
// record and state calls may come from the server's threads. The histories
// are read once, kept in memory and written by a LinkStoreWriter, so that a
// record never waits for the disk. Destroying it writes what is waiting,
// stops the listening and clears the tile.
class LinkServeState {
public:
    LinkServeState(LinkStore store, QuorSuiteTelemetryBus telemetry, QuorSuiteCommandBus commands);
    ~LinkServeState();
    LinkServeState(const LinkServeState&) = delete;
    LinkServeState& operator=(const LinkServeState&) = delete;

    // The settings to serve with: the stored ones, or on a first start fresh
    // defaults, which are written at once so that the PIN and token stay the
    // same across runs; then the overrides, written only when `save` is set.
    LinkSettings resolveSettings(const LinkServeOverrides& overrides);

    // What the loads could not use so far (see LinkStore::takeLoadReports).
    std::vector<LinkStoreLoadReport> takeLoadReports();

    // Each puts the record at the front of its history and saves it.
    void recordNotification(const MirroredNotification& notification);
    void recordClipboard(const ClipboardSyncEntry& entry);
    void recordTransfer(const LinkFileTransferRecord& transfer);
    // A phone's request: remembered as the paired device "lan:<peer id>" on
    // its first request of the run and at most once a minute after; a phone
    // not seen before in this run changes the tile.
    void recordPeer(const CompanionPeer& peer);

    // The tile is published whenever one of these changes.
    void setServerRunning(bool running);
    void setDisplayStreaming(bool streaming);
    int companionPeerCount() const;

    // Hands every linkConnectDevice command for Corvane to `onConnectDevice`
    // (on the listener's thread) until this object is destroyed. While it
    // listens, suite senders see Corvane running.
    void startListening(std::function<void(const QuorSuiteCommandEnvelope&)> onConnectDevice);

    // Writes the histories' waiting saves now.
    void flush();

    static constexpr std::chrono::seconds pairedDeviceRefreshInterval{60};

private:
    void publishTileLocked();

    mutable std::mutex mutex_;
    LinkStore store_;
    std::vector<PairedDeviceRecord> pairedDevices_;
    std::vector<MirroredNotification> notifications_;
    std::vector<ClipboardSyncEntry> clipboard_;
    std::vector<LinkFileTransferRecord> transfers_;
    LinkStoreWriter writer_;
    QuorSuiteTelemetryBus telemetry_;
    QuorSuiteCommandBus commands_;
    bool serverRunning_ = false;
    bool displayStreaming_ = false;
    // Peers of this run by id, with when each was last written to the paired devices.
    std::map<std::string, std::chrono::steady_clock::time_point> peersSeen_;
    std::unique_ptr<QuorSuiteObserver> listener_;
};

}  // namespace corvane
