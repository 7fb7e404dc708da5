/*
 * Finds connected iPhones and iPads and drives the libimobiledevice command-line tools through
 * runner_. Discovery first asks idevice_id for device ids and queries each with ideviceinfo; when
 * that tool is absent, fails or lists nothing, it falls back to scanning the USB device tree under
 * sysfsRoot_. App listing and backup validate the device id before starting any tool and turn a
 * missing tool or a nonzero exit into a MobileCoreError.
 */
#include "mobile/iOSDeviceEngine.hpp"

#include <algorithm>
#include <map>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/foundation/Uuid.hpp"
#include "mobile/AndroidDeviceEngine.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/iOSParsers.hpp"

namespace corvane {
namespace {

// The libimobiledevice tools are searched only in the leading folders and the locator's own places.
const std::vector<std::string> kNoExtraDirectories;

// A missing key gives nothing, so the callers can substitute their own defaults.
std::optional<std::string> mapValue(const std::map<std::string, std::string>& values, const char* key) {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::string sysfsText(const std::filesystem::path& file) {
    // A missing or unreadable file reads as the empty string, which the vendor and product checks
    // then reject.
    return text::trim(utf8::repair(files::readAll(file).value_or("")));
}

std::optional<std::string> pathText(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    return path->string();
}

}  // namespace

iOSDeviceEngine::iOSDeviceEngine(MobileToolOptions options, std::filesystem::path sysfsRoot)
    : runner_(std::move(options)), sysfsRoot_(std::move(sysfsRoot)) {}

MobileToolchainStatus iOSDeviceEngine::probeToolchain() const {
    // Unlike the other methods, the probe also searches the extra folders used for the Android
    // tools, for every tool it reports.
    const auto extra = AndroidDeviceEngine::extraSearchDirs();
    MobileToolchainStatus status;
    status.adbPath = pathText(runner_.locate("adb", extra));
    status.scrcpyPath = pathText(runner_.locate("scrcpy", extra));
    status.ideviceIdPath = pathText(runner_.locate("idevice_id", extra));
    status.ideviceInfoPath = pathText(runner_.locate("ideviceinfo", extra));
    status.ideviceBackup2Path = pathText(runner_.locate("idevicebackup2", extra));
    status.ideviceInstallerPath = pathText(runner_.locate("ideviceinstaller", extra));
    return status;
}

std::vector<UnifiedMobileDevice> iOSDeviceEngine::discoverConnectedDevices() const {
    if (const auto tool = runner_.locate("idevice_id", kNoExtraDirectories)) {
        try {
            const auto result = runner_.runQuery(*tool, {"-l"});
            if (result.exitCode == 0) {
                const auto udids = iOSParsers::parseDeviceList(result.stdoutString());
                // An empty list also falls through to the USB scan, as does a nonzero exit or a
                // thrown error.
                if (!udids.empty()) {
                    std::vector<UnifiedMobileDevice> devices;
                    for (const auto& udid : udids) devices.push_back(inspectDeviceWithLibimobiledevice(udid));
                    return devices;
                }
            }
        } catch (const std::exception&) {
            // Falls back to the USB tree below.
        }
    }
    return discoverAppleMobileDevicesViaUSB();
}

UnifiedMobileDevice iOSDeviceEngine::inspectDeviceWithLibimobiledevice(const std::string& udid) const {
    std::map<std::string, std::string> general, battery, storage;
    bool acceptable = true;
    try {
        MobileToolRunner::checkDeviceIdentifier(udid);
    } catch (const MobileCoreError&) {
        // An id that fails validation still yields a device entry, with default names and no
        // battery or storage figures.
        acceptable = false;  // listed, but never handed to a tool
    }
    const auto tool = runner_.locate("ideviceinfo", kNoExtraDirectories);
    if (tool && acceptable) {
        // Each query fails on its own: a failed battery query leaves battery empty while general
        // and storage still fill.
        const auto query = [&](std::vector<std::string> arguments) -> std::map<std::string, std::string> {
            try {
                const auto result = runner_.runQuery(*tool, std::move(arguments));
                if (result.exitCode == 0) return iOSParsers::parseKeyValueLines(result.stdoutString());
            } catch (const std::exception&) {
            }
            return {};
        };
        general = query({"-u", udid});
        battery = query({"-u", udid, "-q", "com.apple.mobile.battery"});
        storage = query({"-u", udid, "-q", "com.apple.disk_usage"});
    }

    const auto version = mapValue(general, "ProductVersion");
    std::optional<int> batteryPercent;
    if (const auto capacity = mapValue(battery, "BatteryCurrentCapacity")) batteryPercent = text::parseInt32(*capacity);
    std::optional<std::int64_t> total, used;
    if (const auto capacity = mapValue(storage, "TotalDataCapacity")) total = text::parseInt64(*capacity);
    // Used space is total minus available; 128000000000 and 30000000000 give 98000000000, and
    // available above total gives 0 rather than a negative value.
    if (const auto available = mapValue(storage, "TotalDataAvailable"); total && available) {
        if (const auto free = text::parseInt64(*available)) {
            std::int64_t difference = 0;
            // An overflowing subtraction leaves used unset instead of wrapping.
            if (!__builtin_sub_overflow(*total, *free, &difference)) used = std::max<std::int64_t>(difference, 0);
        }
    }
    return UnifiedMobileDevice("ios-" + udid, MobilePlatform::ios, MobileConnectionKind::usb,
                               mapValue(general, "DeviceName").value_or("iPhone"),
                               mapValue(general, "ProductType").value_or("iPhone"),
                               version ? "iOS " + *version : std::string("iOS"), udid, batteryPercent, std::nullopt,
                               std::nullopt, total, used, true);
}

std::vector<UnifiedMobileDevice> iOSDeviceEngine::discoverAppleMobileDevicesViaUSB() const {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // Iteration stops at the first error, keeping the entries listed so far.
    for (std::filesystem::directory_iterator it(sysfsRoot_ / "bus" / "usb" / "devices", error), end;
         !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // Sorted so devices appear in the same order on every scan, whatever order the directory
    // listing gives.
    std::sort(entries.begin(), entries.end());

    std::vector<UnifiedMobileDevice> devices;
    for (const auto& entry : entries) {
        // Only entries whose idVendor equals "05ac", ignoring case, and whose product names an
        // iPhone, iPad or iPod are taken.
        if (!text::equalsIgnoringAsciiCase(sysfsText(entry / "idVendor"), "05ac")) continue;
        const std::string product = sysfsText(entry / "product");
        const std::string lowered = text::lower(product);
        if (lowered.find("iphone") == std::string::npos && lowered.find("ipad") == std::string::npos &&
            lowered.find("ipod") == std::string::npos)
            continue;
        std::string serial = sysfsText(entry / "serial");
        // Without a serial a random id is made, so such a device gets a different id on each scan.
        if (serial.empty()) serial = Uuid::random().string();
        devices.emplace_back("ios-usb-" + serial, MobilePlatform::ios, MobileConnectionKind::usb, product, product,
                             "iOS (USB)", serial, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, true);
    }
    return devices;
}

std::vector<MobileAppPackage> iOSDeviceEngine::listInstallediOSApps(std::string_view udid) const {
    // Throws before any tool is looked up, so a rejected id never reaches a command line.
    MobileToolRunner::checkDeviceIdentifier(udid);
    const auto tool = runner_.locate("ideviceinstaller", kNoExtraDirectories);
    if (!tool)
        throw MobileCoreError::toolMissing(
            "ideviceinstaller", "Install it with your package manager, for example: sudo apt install ideviceinstaller",
            "Paket yöneticinizle kurun, örneğin: sudo apt install ideviceinstaller");
    const auto result = runner_.runQuery(*tool, {"-u", std::string(udid), "-l"});
    // A nonzero exit is raised as a failure carrying the tool's result.
    if (result.exitCode != 0) throw MobileToolRunner::failure(result, "ideviceinstaller");
    return iOSParsers::parseAppList(result.stdoutString());
}

std::filesystem::path iOSDeviceEngine::runExternalSSDBackup(std::string_view udid,
                                                            const std::filesystem::path& destinationRoot,
                                                            std::function<void(std::string_view)> onLog,
                                                            std::shared_ptr<QuorProcessCancellation> cancellation) const {
    MobileToolRunner::checkDeviceIdentifier(udid);
    const auto tool = runner_.locate("idevicebackup2", kNoExtraDirectories);
    if (!tool)
        throw MobileCoreError::toolMissing(
            "idevicebackup2",
            "Install libimobiledevice (sudo apt install libimobiledevice-utils) for direct external SSD iPhone backups.",
            "Doğrudan harici SSD iPhone yedekleri için libimobiledevice kurun (sudo apt install "
            "libimobiledevice-utils).");
    // Creating the folder may throw a filesystem error before the tool starts.
    std::filesystem::create_directories(destinationRoot);
    // An absolute path never begins with "-", so the tool cannot read it as an option.
    const auto root = std::filesystem::absolute(destinationRoot);
    // runLong passes progress lines to onLog and can be stopped through cancellation.
    const auto result = runner_.runLong(*tool, {"-u", std::string(udid), "backup", root.string()}, std::move(onLog),
                                        std::move(cancellation));
    if (result.exitCode != 0) throw MobileToolRunner::failure(result, "idevicebackup2");
    // The returned path is the destination joined with the device id, not checked for existence
    // here.
    return root / std::string(udid);
}

}  // namespace corvane
