#include "core/store/LinkStore.hpp"

#include <unistd.h>

#include <algorithm>

#include "core/companion/LinkNetworkHelpers.hpp"
#include "core/models/LinkModelsJson.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"
#include "kit/suite/SuiteFiles.hpp"

namespace corvane {
namespace {

constexpr std::string_view kMiddleDot = " \u00B7 ";

// The stored records nest two levels deep. Far deeper text makes the JSON
// parser build millions of values before it fails (seconds for 10 MB of "["),
// so it is refused up front by one linear scan.
constexpr int kMaxNesting = 32;

bool nestsWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The file's text when it can be read and is not nested beyond any record.
std::optional<std::string> readStoredText(const std::filesystem::path& path) {
    auto bytes = files::readAll(path);
    if (!bytes || !nestsWithin(*bytes, kMaxNesting)) return std::nullopt;
    return bytes;
}

}  // namespace

LinkStore::LinkStore(std::optional<std::filesystem::path> baseDirectory, std::shared_ptr<QuorAppLogger> logger)
    : baseDirectory_(baseDirectory.value_or(defaultBaseDirectory())), logger_(std::move(logger)) {}

std::filesystem::path LinkStore::defaultBaseDirectory() { return xdg::dataHome() / "Halvenor" / "Corvane"; }

void LinkStore::write(std::string_view fileName, const std::string& bytes) const {
    // The folder holds the pairing PIN and token: private to the user.
    auto ec = suitefiles::makePrivateDirectory(baseDirectory_);
    if (!ec) ec = files::writeAtomically(baseDirectory_ / fileName, bytes);
    if (!ec) return;
    const auto logger = logger_ ? logger_ : QuorAppLogger::shared("Corvane");
    logger->warn("Failed saving " + std::string(fileName) + ": " + ec.message(), "storage");
}

template <class T>
std::vector<T> LinkStore::loadList(std::string_view fileName) const {
    const auto bytes = readStoredText(baseDirectory_ / fileName);
    if (!bytes) return {};
    return linkjson::decodeListText<T>(*bytes).value_or(std::vector<T>());
}

template <class T>
void LinkStore::saveList(std::string_view fileName, const std::vector<T>& records, std::size_t limit) const {
    const std::vector<T> kept(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(limit, records.size())));
    write(fileName, linkjson::serialize(linkjson::encodeList(kept), true));
}

LinkSettings LinkStore::loadSettings() const {
    if (const auto bytes = readStoredText(baseDirectory_ / settingsFileName)) {
        if (auto settings = linkjson::decode<LinkSettings>(*bytes)) return *settings;
    }
    return LinkSettings::defaults(LinkNetworkHelpers::generateSixDigitPIN(), LinkNetworkHelpers::generateSessionToken());
}

void LinkStore::saveSettings(const LinkSettings& settings) const {
    write(settingsFileName, linkjson::serialize(settings.toJSON(), true));
}

std::vector<PairedDeviceRecord> LinkStore::loadPairedDevices() const {
    return loadList<PairedDeviceRecord>(pairedDevicesFileName);
}

void LinkStore::savePairedDevices(const std::vector<PairedDeviceRecord>& devices) const {
    saveList(pairedDevicesFileName, devices, maxPairedDevices);
}

std::vector<PairedDeviceRecord> LinkStore::upsertPairedDevice(const PairedDeviceRecord& record) const {
    auto devices = loadPairedDevices();
    const auto existing = std::find_if(devices.begin(), devices.end(),
                                       [&](const PairedDeviceRecord& device) { return device.id == record.id; });
    if (existing != devices.end()) {
        *existing = record;
    } else {
        devices.insert(devices.begin(), record);
    }
    std::stable_sort(devices.begin(), devices.end(), [](const PairedDeviceRecord& a, const PairedDeviceRecord& b) {
        return a.lastConnectedAt > b.lastConnectedAt;
    });
    savePairedDevices(devices);
    return devices;
}

std::vector<MirroredNotification> LinkStore::loadNotifications() const {
    return loadList<MirroredNotification>(notificationsFileName);
}

void LinkStore::saveNotifications(const std::vector<MirroredNotification>& notifications) const {
    saveList(notificationsFileName, notifications, maxNotifications);
}

std::vector<ClipboardSyncEntry> LinkStore::loadClipboardHistory() const {
    return loadList<ClipboardSyncEntry>(clipboardHistoryFileName);
}

void LinkStore::saveClipboardHistory(const std::vector<ClipboardSyncEntry>& entries) const {
    saveList(clipboardHistoryFileName, entries, maxClipboardEntries);
}

std::vector<LinkFileTransferRecord> LinkStore::loadTransfers() const {
    return loadList<LinkFileTransferRecord>(transfersFileName);
}

void LinkStore::saveTransfers(const std::vector<LinkFileTransferRecord>& transfers) const {
    saveList(transfersFileName, transfers, maxTransfers);
}

QuorLiveActivityTile LinkStore::makeLiveActivityTile(const std::vector<AndroidDevice>& androidDevices,
                                                     int activeMirrorCount, int companionPeerCount, bool isServerRunning,
                                                     bool isDisplayStreaming) {
    using Tone = QuorLiveActivityTile::Tone;
    const std::string peers = std::to_string(companionPeerCount);
    std::string primary;
    std::optional<std::string> secondary;
    std::optional<double> progress;
    Tone tone = Tone::neutral;

    const auto device = std::find_if(androidDevices.begin(), androidDevices.end(),
                                     [](const AndroidDevice& d) { return d.state.isReady(); });
    if (device == androidDevices.end()) {
        if (isDisplayStreaming) {
            primary = "Wireless Display";
            secondary = companionPeerCount >= 1 ? peers + " viewer(s)" : "Streaming";
            tone = Tone::success;
        } else if (companionPeerCount >= 1) {
            primary = peers + " Paired";
            secondary = "LAN Companion Active";
            tone = Tone::active;
        } else if (isServerRunning) {
            primary = "Ready to Pair";
            secondary = "QR Bridge Online";
        } else {
            primary = "Standby";
            secondary = "Bridge Stopped";
        }
    } else {
        primary = device->displayName();
        if (device->battery) {
            primary += std::string(kMiddleDot) + std::to_string(device->battery->level) + "%";
            progress = static_cast<double>(device->battery->level) / 100.0;
        }
        std::vector<std::string> parts;
        if (activeMirrorCount >= 1) parts.push_back("Mirroring");
        if (isDisplayStreaming) parts.push_back("Display Live");
        if (companionPeerCount >= 1) {
            parts.push_back(peers + " Companion");
        } else if (parts.empty()) {
            parts.push_back(device->transport == AndroidTransport::wifi ? "Wi-Fi ADB" : "USB ADB");
        }
        std::string joined;
        for (const auto& part : parts) joined += (joined.empty() ? "" : std::string(kMiddleDot)) + part;
        secondary = joined;
        tone = activeMirrorCount > 0 || isDisplayStreaming ? Tone::success : Tone::active;
    }
    const int priority = activeMirrorCount > 0 || isDisplayStreaming ? 75 : 55;
    return QuorLiveActivityTile(QuorSuiteApp::corvane(), std::chrono::system_clock::now(),
                                static_cast<std::int32_t>(::getpid()), "Corvane Phone Bridge",
                                "Corvane Telefon Köprüsü", primary, secondary, progress, "iphone.and.arrow.forward",
                                tone, priority);
}

void LinkStore::publishLiveTile(const std::vector<AndroidDevice>& androidDevices, int activeMirrorCount,
                                int companionPeerCount, bool isServerRunning, bool isDisplayStreaming,
                                const QuorSuiteTelemetryBus& bus) const {
    bus.publishLiveTile(makeLiveActivityTile(androidDevices, activeMirrorCount, companionPeerCount, isServerRunning,
                                             isDisplayStreaming),
                        true);
}

}  // namespace corvane
