#pragma once

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/android/AndroidDevice.hpp"
#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/models/MirroredNotification.hpp"
#include "core/models/PairedDeviceRecord.hpp"
#include "core/store/LinkStoreLoadReport.hpp"
#include "kit/suite/QuorLiveActivityTile.hpp"

namespace corvane {

class QuorAppLogger;
class QuorSuiteTelemetryBus;

// Corvane's settings and histories as JSON files in one private folder. It
// holds no records: every load reads the file again, every save replaces it
// atomically. Loads never fail (defaults or empty lists): a list keeps the
// records it can read, and a file that cannot be used (or a list with records
// left out) is first moved aside as "<name>.corrupt-<time>" and reported (see
// takeLoadReports). Files that are not regular files or larger than
// maxFileBytes are never read. Saves keep each file within maxFileBytes by
// leaving out the oldest records, and log their failure ("Failed saving
// <file>: <reason>", warn, category "storage").
// Not thread-safe: one owner calls it; saves of a copy may run on another thread.
class LinkStore {
public:
    static constexpr std::string_view settingsFileName = "settings.json";
    static constexpr std::string_view pairedDevicesFileName = "paired-devices.json";
    static constexpr std::string_view notificationsFileName = "notifications.json";
    static constexpr std::string_view clipboardHistoryFileName = "clipboard-history.json";
    static constexpr std::string_view transfersFileName = "transfers.json";
    // Where `corvane serve` leaves its pairing details when no terminal shows them.
    static constexpr std::string_view pairingFileName = "pairing.txt";

    static constexpr std::size_t maxPairedDevices = 50;
    static constexpr std::size_t maxNotifications = 200;
    static constexpr std::size_t maxClipboardEntries = 100;
    static constexpr std::size_t maxTransfers = 200;
    static constexpr std::uint64_t maxFileBytes = 4 << 20;
    // Longer clipboard texts are kept shortened to this many bytes, their full size noted.
    static constexpr std::size_t maxClipboardTextBytes = 64 << 10;

    // `baseDirectory` absent: $XDG_DATA_HOME/Halvenor/Corvane. The folder is
    // created (mode 0700) by the first save. `logger` absent: Corvane's logger.
    explicit LinkStore(std::optional<std::filesystem::path> baseDirectory = std::nullopt,
                       std::shared_ptr<QuorAppLogger> logger = nullptr);

    static std::filesystem::path defaultBaseDirectory();
    const std::filesystem::path& baseDirectory() const { return baseDirectory_; }

    // What the loads since the last call could not use, oldest first; the list is emptied.
    std::vector<LinkStoreLoadReport> takeLoadReports() const;
    // Creates the folder (0700) and checks that files can be created in it.
    std::error_code checkWritable() const;
    // Removes the store's own temporary files last changed before `olderThan`
    // that no live writer holds (left by a killed process). Returns their names.
    std::vector<std::string> removeStaleTemporaries(std::chrono::system_clock::time_point olderThan) const;
    // Writes one more private file (0600, atomically) into the folder.
    std::error_code saveFile(std::string_view fileName, std::string_view bytes) const;

    // The stored settings, or fresh defaults (a new PIN and token each time), which are not written.
    LinkSettings loadSettings() const;
    // The stored settings; nothing when no usable file exists.
    std::optional<LinkSettings> loadStoredSettings() const;
    void saveSettings(const LinkSettings& settings) const;

    std::vector<PairedDeviceRecord> loadPairedDevices() const;
    void savePairedDevices(const std::vector<PairedDeviceRecord>& devices) const;
    // Replaces the first record with the same id (else inserts at the front),
    // sorts newest first (stable), saves the first 50 and returns them all.
    std::vector<PairedDeviceRecord> upsertPairedDevice(const PairedDeviceRecord& record) const;
    // The same on a list in memory.
    static std::vector<PairedDeviceRecord> upserted(std::vector<PairedDeviceRecord> devices,
                                                    const PairedDeviceRecord& record);

    std::vector<MirroredNotification> loadNotifications() const;
    void saveNotifications(const std::vector<MirroredNotification>& notifications) const;
    std::vector<ClipboardSyncEntry> loadClipboardHistory() const;
    void saveClipboardHistory(const std::vector<ClipboardSyncEntry>& entries) const;
    // What the history file keeps: the newest entries, long texts shortened.
    static std::vector<ClipboardSyncEntry> clipboardEntriesToKeep(const std::vector<ClipboardSyncEntry>& entries);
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
    // The file's text; nothing when it is missing or cannot be used (then moved aside and reported).
    std::optional<std::string> readFile(std::string_view fileName) const;
    void setAside(std::string_view fileName, LinkStoreLoadReport::Problem problem, std::size_t keptRecords = 0,
                  std::size_t skippedRecords = 0) const;
    std::optional<std::filesystem::path> moveAside(std::string_view fileName) const;
    QuorAppLogger& logger() const;

    std::filesystem::path baseDirectory_;
    std::shared_ptr<QuorAppLogger> logger_;
    mutable std::vector<LinkStoreLoadReport> reports_;
};

}  // namespace corvane
