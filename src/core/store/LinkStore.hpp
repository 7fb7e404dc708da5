#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/android/AndroidDevice.hpp"
#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/models/MirroredNotification.hpp"
#include "core/models/PairedDeviceRecord.hpp"
#include "kit/suite/QuorLiveActivityTile.hpp"

namespace corvane {

class QuorAppLogger;
class QuorSuiteTelemetryBus;

// Corvane's settings and histories as JSON files in one private folder. It
// holds no records: every load reads the file again, every save replaces it
// atomically. Loads never fail (defaults or empty lists); saves log their
// failure ("Failed saving <file>: <reason>", warn, category "storage").
// Not thread-safe: one owner calls it.
class LinkStore {
public:
    static constexpr std::string_view settingsFileName = "settings.json";
    static constexpr std::string_view pairedDevicesFileName = "paired-devices.json";
    static constexpr std::string_view notificationsFileName = "notifications.json";
    static constexpr std::string_view clipboardHistoryFileName = "clipboard-history.json";
    static constexpr std::string_view transfersFileName = "transfers.json";

    static constexpr std::size_t maxPairedDevices = 50;
    static constexpr std::size_t maxNotifications = 200;
    static constexpr std::size_t maxClipboardEntries = 100;
    static constexpr std::size_t maxTransfers = 200;

    // `baseDirectory` absent: $XDG_DATA_HOME/Halvenor/Corvane. The folder is
    // created (mode 0700) by the first save. `logger` absent: Corvane's logger.
    explicit LinkStore(std::optional<std::filesystem::path> baseDirectory = std::nullopt,
                       std::shared_ptr<QuorAppLogger> logger = nullptr);

    static std::filesystem::path defaultBaseDirectory();
    const std::filesystem::path& baseDirectory() const { return baseDirectory_; }

    // The stored settings, or fresh defaults (a new PIN and token each time), which are not written.
    LinkSettings loadSettings() const;
    void saveSettings(const LinkSettings& settings) const;

    std::vector<PairedDeviceRecord> loadPairedDevices() const;
    void savePairedDevices(const std::vector<PairedDeviceRecord>& devices) const;
    // Replaces the first record with the same id (else inserts at the front),
    // sorts newest first (stable), saves the first 50 and returns them all.
    std::vector<PairedDeviceRecord> upsertPairedDevice(const PairedDeviceRecord& record) const;

    std::vector<MirroredNotification> loadNotifications() const;
    void saveNotifications(const std::vector<MirroredNotification>& notifications) const;
    std::vector<ClipboardSyncEntry> loadClipboardHistory() const;
    void saveClipboardHistory(const std::vector<ClipboardSyncEntry>& entries) const;
    std::vector<LinkFileTransferRecord> loadTransfers() const;
    void saveTransfers(const std::vector<LinkFileTransferRecord>& transfers) const;

    // Corvane's live tile for the current state.
    static QuorLiveActivityTile makeLiveActivityTile(const std::vector<AndroidDevice>& androidDevices,
                                                     int activeMirrorCount, int companionPeerCount, bool isServerRunning,
                                                     bool isDisplayStreaming);
    // Builds the tile and publishes it with peer notification.
    void publishLiveTile(const std::vector<AndroidDevice>& androidDevices, int activeMirrorCount, int companionPeerCount,
                         bool isServerRunning, bool isDisplayStreaming, const QuorSuiteTelemetryBus& bus) const;

private:
    template <class T>
    std::vector<T> loadList(std::string_view fileName) const;
    template <class T>
    void saveList(std::string_view fileName, const std::vector<T>& records, std::size_t limit) const;
    void write(std::string_view fileName, const std::string& bytes) const;

    std::filesystem::path baseDirectory_;
    std::shared_ptr<QuorAppLogger> logger_;
};

}  // namespace corvane
