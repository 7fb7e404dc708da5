#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/MobileAppPackage.hpp"
#include "mobile/MobileToolRunner.hpp"
#include "mobile/MobileToolchainStatus.hpp"
#include "mobile/UnifiedMobileDevice.hpp"

namespace corvane {

// Finds iPhones and iPads through the libimobiledevice tools (idevice_id,
// ideviceinfo, ideviceinstaller, idevicebackup2), located afresh on every call.
// Without them, Apple devices on USB are still found through sysfs. Each call
// blocks; the engine keeps no state.
class iOSDeviceEngine {
public:
    // `sysfsRoot` is where the USB device tree is read (tests use a fake one).
    explicit iOSDeviceEngine(MobileToolOptions options = {}, std::filesystem::path sysfsRoot = "/sys");

    // Where adb, scrcpy and the four libimobiledevice tools are. Never fails.
    MobileToolchainStatus probeToolchain() const;
    // The devices idevice_id lists, else those on USB. Never fails.
    std::vector<UnifiedMobileDevice> discoverConnectedDevices() const;
    // Apple devices (vendor 05ac, a product naming an iPhone, iPad or iPod) under sysfsRoot/bus/usb/devices.
    std::vector<UnifiedMobileDevice> discoverAppleMobileDevicesViaUSB() const;
    // Sorted by name, case-insensitively.
    std::vector<MobileAppPackage> listInstallediOSApps(std::string_view udid) const;
    // A full backup into `destinationRoot`/<udid>; `onLog` gets the tool's output as it comes
    // (from any thread), `cancellation` may stop the tool, leaving what it wrote.
    std::filesystem::path runExternalSSDBackup(std::string_view udid, const std::filesystem::path& destinationRoot,
                                               std::function<void(std::string_view)> onLog = {},
                                               std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;

private:
    UnifiedMobileDevice inspectDeviceWithLibimobiledevice(const std::string& udid) const;

    MobileToolRunner runner_;
    std::filesystem::path sysfsRoot_;
};

}  // namespace corvane
