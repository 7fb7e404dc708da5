#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/android/AndroidDevice.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/phones/PhoneEventListener.hpp"
#include "core/models/PairedDeviceRecord.hpp"
#include "core/store/LinkStore.hpp"
#include "core/store/LinkStoreLoadReport.hpp"
#include "core/store/LinkStoreWriter.hpp"
#include "kit/foundation/Uuid.hpp"
#include "kit/suite/QuorLiveActivityTile.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace corvane {

// What phones do, kept the same way for every front end (the studio and
// `corvane serve`): the phones active now, the devices ever paired, the
// clipboard history, the notification inbox, the transfers, and Corvane's live
// tile in the suite. It owns the rules: when a phone is forgotten, when a
// sighting is worth a write, how long each history grows. The histories are
// read once, kept in memory and written by a LinkStoreWriter, so that
// recording never waits for the disk. Thread-safe: the server's threads record
// while the front end reads; reports go to the listener after the lock is let go.
class PhoneEventCoordinator {
public:
    using Clock = std::function<TimePoint()>;

    // A phone counts as active (in the lists and on the tile) this long after its latest request.
    static constexpr std::chrono::minutes phoneLifetime{10};
    // At most this many phones are active; the one seen longest ago leaves first.
    static constexpr std::size_t maxActivePhones = 50;
    // An unchanged tile is written again only this often: it stays fresh for readers
    // without a synced disk write per device poll.
    static constexpr std::chrono::minutes unchangedTileRefreshInterval{10};

    // Loads the histories from `store`; `now` absent: the system clock.
    PhoneEventCoordinator(LinkStore store, QuorSuiteTelemetryBus telemetry, PhoneEventListener& listener,
                          Clock now = {});
    // Writes what waits, stops publishing and clears the tile (as close()).
    ~PhoneEventCoordinator();
    PhoneEventCoordinator(const PhoneEventCoordinator&) = delete;
    PhoneEventCoordinator& operator=(const PhoneEventCoordinator&) = delete;

    // The server callbacks that record what phones send; the front end adds
    // onRemoteAction and onPINLoginPaused.
    LinkCompanionServerCallbacks serverCallbacks();

    // What phones send (the server callbacks lead here).
    void phoneSeen(const CompanionPeer& peer);
    void receiveClipboard(const ClipboardSyncEntry& entry);
    void receiveNotification(const MirroredNotification& notification);
    void receiveFile(const LinkFileTransferRecord& record);

    // What the desktop adds itself: its own clipboard pushes, its adb transfers, its Android devices.
    void recordClipboard(const ClipboardSyncEntry& entry);
    void recordTransfer(const LinkFileTransferRecord& record);
    // Stores each sighting that says something new (PairedDeviceRecord::needsStoringOver).
    void rememberDevices(const std::vector<PairedDeviceRecord>& records);
    // A phone's paired-device record: "lan:" and its peer id.
    static PairedDeviceRecord pairedRecordOf(const CompanionPeer& peer);

    // Edits of the person.
    void clearClipboardHistory();
    void markAllNotificationsRead();
    void removeNotification(const Uuid& id);
    void clearNotifications();

    // Copies of the lists, newest first.
    std::vector<CompanionPeer> activePhones() const;
    std::vector<PairedDeviceRecord> pairedDevices() const;
    std::vector<ClipboardSyncEntry> clipboardHistory() const;
    std::vector<MirroredNotification> notifications() const;
    int unreadNotificationCount() const;
    std::vector<LinkFileTransferRecord> transfers() const;
    // What the loads could not use so far (see LinkStore::takeLoadReports).
    std::vector<LinkStoreLoadReport> takeLoadReports();

    // The tile's other figures. Each of these and refresh() publishes the tile
    // when it changed, or when it went unchanged for unchangedTileRefreshInterval.
    void setAndroidDevices(std::vector<AndroidDevice> devices, int activeMirrorCount);
    void setServerRunning(bool running);
    void setDisplayStreaming(bool streaming);
    // Forgets the phones idle for phoneLifetime. For a periodic caller.
    void refresh();

    // Writes the histories' waiting saves now.
    void flush();
    // Writes what waits, clears the tile and publishes no more.
    void close();

private:
    // Drops the phones idle for phoneLifetime but `keep`; true when one went.
    bool forgetIdleLocked(TimePoint now, const std::string* keep = nullptr);
    bool storeSightingLocked(const PairedDeviceRecord& record);
    void publishTileLocked();
    void report(PhoneEventList list);

    const Clock now_;
    PhoneEventListener& listener_;
    mutable std::mutex mutex_;
    LinkStore store_;
    std::vector<CompanionPeer> phones_;
    std::vector<PairedDeviceRecord> pairedDevices_;
    std::vector<ClipboardSyncEntry> clipboard_;
    std::vector<MirroredNotification> notifications_;
    std::vector<LinkFileTransferRecord> transfers_;
    LinkStoreWriter writer_;
    QuorSuiteTelemetryBus telemetry_;
    std::vector<AndroidDevice> androidDevices_;
    int activeMirrorCount_ = 0;
    bool serverRunning_ = false;
    bool displayStreaming_ = false;
    std::optional<QuorLiveActivityTile> lastTile_;
    TimePoint lastTilePublish_;
    bool closed_ = false;
};

}  // namespace corvane
