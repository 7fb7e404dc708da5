/*
 * Keeps Corvane's settings and histories as JSON files in one private folder. Every load goes
 * through readFile, which bounds size and nesting and moves a bad file aside with a load report.
 * Every save goes through write and saveFile, which remake the private folder and write through
 * files::writeAtomically. List files are decoded record by record, so a bad record costs only
 * itself. Lists are trimmed to their count limits and to maxFileBytes before writing. Reports
 * build up in reports_ until takeLoadReports hands them out. The store also builds and publishes
 * Corvane's live tile from device and server state.
 */
#include "core/store/LinkStore.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <utility>

#include "kit/foundation/PairingSecrets.hpp"
#include "core/models/LinkModelsJson.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"
#include "kit/suite/SuiteFiles.hpp"

namespace corvane {
namespace {

// Separates the parts of a tile line, as in "<device name> · 80%".
constexpr std::string_view kMiddleDot = " \u00B7 ";

// The stored records nest two levels deep. Far deeper text makes the JSON
// parser build millions of values before it fails (seconds for 10 MB of "["),
// so it is refused up front by one linear scan.
constexpr int kMaxNesting = 32;

// Counts bracket depth in one linear pass, outside strings only. A backslash escapes the next
// character, so a quoted "\"" does not end the string, and brackets inside strings are ignored.
// The scan stops at the first bracket past maxDepth: with 32, the 33rd unclosed "[" fails.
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

// "20261214T031600Z": the time in a moved-aside file's name.
std::string compactUTCNow() {
    // gmtime_r fills a local tm rather than shared static storage, and UTC makes the name
    // independent of the machine's time zone.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &utc);
    return text.data();
}

// Renames without replacing anything already at `to`.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // With RENAME_NOREPLACE the kernel fails with EEXIST instead of replacing, all in one step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // File systems without the flag: check, then rename.
    if (errno != EINVAL) return false;
    std::error_code ec;
    // symlink_status makes a dangling symlink at `to` count as taken.
    return !std::filesystem::exists(std::filesystem::symlink_status(to, ec)) && ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

// When no base directory is given, the default under the XDG data home is used.
LinkStore::LinkStore(std::optional<std::filesystem::path> baseDirectory, std::shared_ptr<QuorAppLogger> logger)
    : baseDirectory_(baseDirectory.value_or(defaultBaseDirectory())), logger_(std::move(logger)) {}

std::filesystem::path LinkStore::defaultBaseDirectory() { return xdg::dataHome() / "Halvenor" / "Corvane"; }

QuorAppLogger& LinkStore::logger() const {
    // The fallback logger is created once, on first use, for stores built without a logger.
    static const auto shared = QuorAppLogger::shared("Corvane");
    return logger_ ? *logger_ : *shared;
}

std::error_code LinkStore::saveFile(std::string_view fileName, std::string_view bytes) const {
    // The folder holds the pairing PIN and token: private to the user.
    auto ec = suitefiles::makePrivateDirectory(baseDirectory_);
    // The folder is made private again before every write, and a failure there stops the write and
    // is returned.
    if (!ec) ec = files::writeAtomically(baseDirectory_ / fileName, bytes);
    return ec;
}

void LinkStore::write(std::string_view fileName, const std::string& bytes) const {
    // Failures are only logged: callers are not told and keep their in-memory data.
    if (const auto ec = saveFile(fileName, bytes))
        logger().warn("Failed saving " + std::string(fileName) + ": " + ec.message(), "storage");
}

std::error_code LinkStore::checkWritable() const {
    auto ec = suitefiles::makePrivateDirectory(baseDirectory_);
    if (!ec) ec = files::checkWritable(baseDirectory_);
    return ec;
}

std::vector<std::string> LinkStore::removeStaleTemporaries(std::chrono::system_clock::time_point olderThan) const {
    static constexpr std::array<std::string_view, 7> targets{
        settingsFileName, pairedDevicesFileName, notificationsFileName, clipboardHistoryFileName,
        transfersFileName, pairingFileName, "write-check"};
    // Removes only files the predicate matches, which are atomic-write leftovers of the listed
    // names older than olderThan.
    return files::removeStaleTemporaries(
        baseDirectory_,
        [](std::string_view name) {
            return std::any_of(targets.begin(), targets.end(),
                               [&](std::string_view target) { return files::isAtomicWriteTemporary(name, target); });
        },
        olderThan);
}

// exchange leaves reports_ empty, so each report is handed out once; reports_ is changed from
// const methods, which keeps the loads const.
std::vector<LinkStoreLoadReport> LinkStore::takeLoadReports() const { return std::exchange(reports_, {}); }

std::optional<std::filesystem::path> LinkStore::moveAside(std::string_view fileName) const {
    const auto from = baseDirectory_ / fileName;
    const std::string name = std::string(fileName) + ".corrupt-" + compactUTCNow();
    for (int n = 1; n <= 100; ++n) {
        const auto to = baseDirectory_ / (n == 1 ? name : name + "-" + std::to_string(n));
        if (renameNoReplace(from, to)) return to;
        // Only a name collision moves on to the next suffix; any other error gives up and leaves
        // the file in place.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

void LinkStore::setAside(std::string_view fileName, LinkStoreLoadReport::Problem problem, std::size_t keptRecords,
                         std::size_t skippedRecords) const {
    // The report records where the file went, or no path when moving it aside failed.
    LinkStoreLoadReport report(std::string(fileName), problem, moveAside(fileName), keptRecords, skippedRecords);
    logger().warn(report.errorDescription(QuorLanguage::en), "storage");
    reports_.push_back(std::move(report));
}

std::optional<std::string> LinkStore::readFile(std::string_view fileName) const {
    using Status = files::BoundedRead::Status;
    using Problem = LinkStoreLoadReport::Problem;
    auto read = files::readRegularFile(baseDirectory_ / fileName, maxFileBytes);
    switch (read.status) {
        case Status::ok:
            // Text nested too deep is treated like unreadable bytes and set aside before the
            // parser sees it.
            if (nestsWithin(read.bytes, kMaxNesting)) return std::move(read.bytes);
            setAside(fileName, Problem::unreadable);
            break;
        // A missing file is the normal first run: nothing is reported or moved.
        case Status::missing:
            break;
        case Status::notRegularFile:
            setAside(fileName, Problem::notRegularFile);
            break;
        case Status::tooLarge:
            setAside(fileName, Problem::tooLarge);
            break;
        case Status::unreadable:
            setAside(fileName, Problem::unreadable);
            break;
    }
    return std::nullopt;
}

template <class T>
std::vector<T> LinkStore::loadList(std::string_view fileName) const {
    const auto bytes = readFile(fileName);
    if (!bytes) return {};
    const auto json = linkjson::parse(*bytes);
    // Valid JSON that is not an array is set aside just like text that does not parse.
    if (!json || !json->is_array()) {
        setAside(fileName, LinkStoreLoadReport::Problem::unreadable);
        return {};
    }
    std::vector<T> records;
    records.reserve(json->size());
    std::size_t skipped = 0;
    for (const auto& element : *json) {
        // Each element is decoded on its own, and failing ones are counted and dropped: an array
        // of 10 with 2 bad elements gives 8 records and a report of 8 kept and 2 skipped.
        if (auto record = T::fromJSON(element))
            records.push_back(std::move(*record));
        else
            ++skipped;
    }
    if (skipped > 0) {
        // The old file is kept whole; the records read stay in place for the next load.
        setAside(fileName, LinkStoreLoadReport::Problem::recordsSkipped, records.size(), skipped);
        // reports_.back() is the report setAside just pushed. The kept records are rewritten only
        // when the original was actually moved aside, so a failed move never overwrites the only
        // full copy.
        if (reports_.back().keptAs()) write(fileName, linkjson::serialize(linkjson::encodeList(records), true));
    }
    return records;
}

template <class T>
void LinkStore::saveList(std::string_view fileName, const std::vector<T>& records, std::size_t limit) const {
    // The first cut keeps `limit` records from the front, where new records go.
    std::vector<T> kept(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(limit, records.size())));
    std::string bytes = linkjson::serialize(linkjson::encodeList(kept), true);
    // Over the size limit the oldest records go, in proportion to the excess and at least one each round.
    while (bytes.size() > maxFileBytes && !kept.empty()) {
        // For example, 200 records at three times maxFileBytes give fitting 66, so 134 are erased.
        // fitting is capped at size - 1, so every round drops at least one record, and a fitting
        // of 0 empties the list and ends the loop.
        const auto fitting = static_cast<std::size_t>(static_cast<double>(kept.size()) *
                                                      static_cast<double>(maxFileBytes) / static_cast<double>(bytes.size()));
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(std::min(fitting, kept.size() - 1)), kept.end());
        bytes = linkjson::serialize(linkjson::encodeList(kept), true);
    }
    write(fileName, bytes);
}

std::optional<LinkSettings> LinkStore::loadStoredSettings() const {
    const auto bytes = readFile(settingsFileName);
    if (!bytes) return std::nullopt;
    auto settings = linkjson::decode<LinkSettings>(*bytes);
    // Settings that parse as JSON but do not decode are moved aside, so the next start gets fresh
    // defaults.
    if (!settings) setAside(settingsFileName, LinkStoreLoadReport::Problem::unreadable);
    return settings;
}

LinkSettings LinkStore::loadSettings() const {
    if (auto settings = loadStoredSettings()) return *settings;
    // Fresh defaults get a new PIN and token. Nothing is written here, so a caller that needs the
    // same secrets on the next run must save them.
    return LinkSettings::defaults(PairingSecrets::generateSixDigitPIN(), PairingSecrets::generateSessionToken());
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
    // Reads the file again instead of using a cached list, then writes the merged list back.
    auto devices = upserted(loadPairedDevices(), record);
    savePairedDevices(devices);
    return devices;
}

std::vector<PairedDeviceRecord> LinkStore::upserted(std::vector<PairedDeviceRecord> devices,
                                                    const PairedDeviceRecord& record) {
    // Records are matched by id: an existing one is replaced in place, and a new one is inserted
    // at the front.
    const auto existing = std::find_if(devices.begin(), devices.end(),
                                       [&](const PairedDeviceRecord& device) { return device.id == record.id; });
    if (existing != devices.end()) {
        *existing = record;
    } else {
        devices.insert(devices.begin(), record);
    }
    // Sorted newest lastConnectedAt first. The sort is stable, so among equal times a new record
    // keeps its front place and the rest keep their order.
    std::stable_sort(devices.begin(), devices.end(), [](const PairedDeviceRecord& a, const PairedDeviceRecord& b) {
        return a.lastConnectedAt > b.lastConnectedAt;
    });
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

// Caps the count and shortens each text to maxClipboardTextBytes before saving, so saveList's own
// count limit has nothing left to cut.
std::vector<ClipboardSyncEntry> LinkStore::clipboardEntriesToKeep(const std::vector<ClipboardSyncEntry>& entries) {
    std::vector<ClipboardSyncEntry> kept;
    kept.reserve(std::min(entries.size(), maxClipboardEntries));
    for (std::size_t i = 0; i < entries.size() && i < maxClipboardEntries; ++i)
        kept.push_back(entries[i].shortenedTo(maxClipboardTextBytes));
    return kept;
}

void LinkStore::saveClipboardHistory(const std::vector<ClipboardSyncEntry>& entries) const {
    saveList(clipboardHistoryFileName, clipboardEntriesToKeep(entries), maxClipboardEntries);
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
    // Without a ready device the first matching case wins: streaming, then peers, then a running
    // server, then standby. For example, 2 peers while not streaming give "2 Paired" and "LAN
    // Companion Active" with the active tone.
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
        // A battery at 80 gives "<name> · 80%" and progress 0.8.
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
    // Mirroring or streaming raises the priority from 55 to 75; with a ready device, the same
    // condition gives the success tone.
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
