/*
 * Tests the iOS output parsers and iOSDeviceEngine against FakeMobileTools, which records each
 * tool call and can return set output, fail, hang or run a small script, and which also builds a
 * fake sysfs USB tree. Discovery runs idevice_id -l, then three ideviceinfo queries for each
 * listed UDID. It falls back to the sysfs USB entries when the list is empty, the tool fails or
 * the tool hangs past the options' limit. App listing and backups check the UDID before any tool
 * runs and report tool failures as MobileCoreError. The bridge test puts iOS devices before
 * Android ones and keeps them when the Android side fails.
 */
#include "mobile/iOSDeviceEngine.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "MobileFakeTools.hpp"
#include "mobile/CorvaneMobileCoreBridge.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/iOSParsers.hpp"

namespace corvane {
namespace {

using Args = std::vector<std::string>;
using testing::FakeMobileTools;

// The same UDID is the listed device and the argument expected in every ideviceinfo,
// ideviceinstaller and idevicebackup2 call below.
const char* kUDID = "00008110-001A2B3C4D5E";

TEST(iOSParsers, KeyValueLines) {
    // Lines split at their first colon, so "Time: 12:30" keeps "12:30". Lines without a colon are
    // dropped, spaces, tabs and CR are trimmed from both sides, and a repeated key keeps its last
    // value ("Later").
    const auto values = iOSParsers::parseKeyValueLines(
        "DeviceName: Ada's iPhone\r\nProductVersion: 17.5\r\nnot a pair\r\nTime: 12:30\r\n\tKey\t:\tx \r\nDeviceName: Later\n");
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"DeviceName", "Later"}, {"ProductVersion", "17.5"}, {"Time", "12:30"}, {"Key", "x"}}));
}

TEST(iOSParsers, DeviceListAndAppList) {
    // Surrounding whitespace and CR are trimmed and blank lines are dropped.
    EXPECT_EQ(iOSParsers::parseDeviceList("\r\n 0000-AAA \r\n\r\nBBB\n"), (Args{"0000-AAA", "BBB"}));
    // The header row is skipped, and quoted fields may hold commas. The two-field row and the row
    // with an empty identifier give nothing, while the four-field com.b row still gives an app
    // named "banka".
    const auto apps = iOSParsers::parseAppList(
        "CFBundleIdentifier, CFBundleShortVersionString, CFBundleDisplayName\r\n"
        "com.example.app, \"2.1\", \"My App, Pro\"\r\n"
        "net.whatsapp.WhatsApp, \"24.1\", \"WhatsApp\"\r\n"
        "org.izmir.ilk, \"1\", \"ılık İlk\"\r\n"
        "too, short\r\n"
        ",,,\r\n"
        "com.b,,\"1\",\"banka\"\r\n");
    // Apps come back sorted by display name in a collation, not by bytes: byte order would put "My
    // App" and "WhatsApp" before lowercase "banka".
    ASSERT_EQ(apps.size(), 4u);
    EXPECT_EQ(apps[0].displayName, "banka");
    EXPECT_EQ(apps[1].displayName, "ılık İlk");  // the root collation puts dotless ı beside i
    EXPECT_EQ(apps[2].bundleOrPackageID, "com.example.app");
    EXPECT_EQ(apps[2].displayName, "My App, Pro");
    EXPECT_EQ(apps[2].apkOrContainerPath, std::nullopt);
    EXPECT_EQ(apps[2].platform, MobilePlatform::ios);
    EXPECT_EQ(apps[3].displayName, "WhatsApp");
}

class iOSDeviceEngineTest : public ::testing::Test {
protected:
    FakeMobileTools fake;
    // Built from the fake's options and sysfs root, so every tool the engine runs and every USB
    // entry it reads comes from the fake.
    iOSDeviceEngine engine{fake.mobileOptions(), fake.sysfs()};

    // Answers the three ideviceinfo queries that discovery makes for one UDID.
    void iPhoneInfo(const std::string& udid) {
        fake.answer({"ideviceinfo", "-u", udid},
                    "ActivationState: Activated\nDeviceName: Ada's iPhone\nProductType: iPhone15,2\n"
                    "ProductVersion: 17.5\n");
        fake.answer({"ideviceinfo", "-u", udid, "-q", "com.apple.mobile.battery"},
                    "BatteryCurrentCapacity: 76\nBatteryIsCharging: false\n");
        // Available space (1200) exceeds capacity (1000); the expected device below reports 1000
        // total and 0 used, so used space does not go negative.
        fake.answer({"ideviceinfo", "-u", udid, "-q", "com.apple.disk_usage"},
                    "TotalDataAvailable: 1200\nTotalDataCapacity: 1000\n");
    }
};

TEST_F(iOSDeviceEngineTest, DiscoversThroughIdeviceIdAndIdeviceinfo) {
    fake.answer({"idevice_id", "-l"}, std::string(kUDID) + "\r\n");
    iPhoneInfo(kUDID);
    const auto devices = engine.discoverConnectedDevices();
    ASSERT_EQ(devices.size(), 1u);
    // The id is "ios-" plus the UDID, the model is ProductType, the OS is "iOS " plus
    // ProductVersion and battery is BatteryCurrentCapacity (76).
    EXPECT_EQ(devices[0], UnifiedMobileDevice(std::string("ios-") + kUDID, MobilePlatform::ios,
                                              MobileConnectionKind::usb, "Ada's iPhone", "iPhone15,2", "iOS 17.5",
                                              kUDID, 76, std::nullopt, std::nullopt, 1000, 0, true));
    EXPECT_EQ(fake.callsOf("idevice_id"), (std::vector<Args>{{"-l"}}));
    // The base query comes first, then battery, then disk usage.
    EXPECT_EQ(fake.callsOf("ideviceinfo"), (std::vector<Args>{{"-u", kUDID},
                                                              {"-u", kUDID, "-q", "com.apple.mobile.battery"},
                                                              {"-u", kUDID, "-q", "com.apple.disk_usage"}}));
}

// Keys missing from ideviceinfo fall back to "iPhone" and "iOS". A failing battery query leaves no
// battery value, and capacity without available space gives a total but no used bytes.
TEST_F(iOSDeviceEngineTest, MissingInfoGivesDefaults) {
    fake.answer({"idevice_id", "-l"}, "AAA\n-evil\n");
    fake.answer({"ideviceinfo", "-u", "AAA"}, "DeviceName: Pad\n");
    fake.answer({"ideviceinfo", "-u", "AAA", "-q", "com.apple.mobile.battery"}, "", 1, "ERROR: lockdown\n");
    fake.answer({"ideviceinfo", "-u", "AAA", "-q", "com.apple.disk_usage"}, "TotalDataCapacity: 64000000000\n");
    const auto devices = engine.discoverConnectedDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].displayName, "Pad");
    EXPECT_EQ(devices[0].modelName, "iPhone");
    EXPECT_EQ(devices[0].osVersion, "iOS");
    EXPECT_FALSE(devices[0].batteryPercent);
    EXPECT_EQ(devices[0].storageTotalBytes, 64000000000);
    EXPECT_FALSE(devices[0].storageUsedBytes);
    // A UDID a tool would read as an option is listed but never handed to ideviceinfo.
    EXPECT_EQ(devices[1].id, "ios--evil");
    // All three calls are for AAA; "-evil" gets none.
    EXPECT_EQ(fake.callsOf("ideviceinfo").size(), 3u);
}

TEST_F(iOSDeviceEngineTest, FallsBackToSysfsWhenNoDeviceIsListed) {
    fake.answer({"idevice_id", "-l"}, "");
    fake.usbDevice("1-1", "05ac", "iPhone", "00008110001A2B3C4D5E");
    fake.usbDevice("1-2", "05AC", "Magic Keyboard", "F0T123");
    // Of the five USB entries, only the iPhone and the iPad Pro come back; a product named like an
    // iPhone under vendor 18d1 is not enough.
    fake.usbDevice("1-3", "18d1", "iPhone lookalike", "X");
    fake.usbDevice("2-1.4", "05ac", "iPad Pro", "");
    fake.usbDevice("usb1", "1d6b", "xHCI Host Controller", "0000:00:14.0");
    const auto devices = engine.discoverConnectedDevices();
    ASSERT_EQ(devices.size(), 2u);
    // A sysfs device has the id "ios-usb-" plus its serial, its product name as model, "iOS (USB)"
    // as OS and no battery or storage data.
    EXPECT_EQ(devices[0], UnifiedMobileDevice("ios-usb-00008110001A2B3C4D5E", MobilePlatform::ios,
                                              MobileConnectionKind::usb, "iPhone", "iPhone", "iOS (USB)",
                                              "00008110001A2B3C4D5E", std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, true));
    EXPECT_EQ(devices[1].displayName, "iPad Pro");
    // Having no serial, the device gets a 36-character UUID, which is reused in its id.
    EXPECT_EQ(devices[1].serialOrUDID.size(), 36u);  // no serial: a random UUID
    EXPECT_EQ(devices[1].id, "ios-usb-" + devices[1].serialOrUDID);

    // The same without idevice_id at all, or when it fails.
    fake.answer({"idevice_id", "-l"}, "", 1, "ERROR: Unable to retrieve device list!\n");
    EXPECT_EQ(engine.discoverConnectedDevices().size(), 2u);
    // A missing sysfs root gives an empty list rather than an error.
    iOSDeviceEngine noTree(fake.mobileOptions(), fake.root() / "missing");
    EXPECT_TRUE(noTree.discoverConnectedDevices().empty());
}

TEST_F(iOSDeviceEngineTest, HungIdeviceIdFallsBackAfterTheLimit) {
    // With a 300 ms limit, the hung idevice_id is given up and the sysfs entry is used; the 10 s
    // bound only checks that discovery did not wait for the hang.
    iOSDeviceEngine quick(fake.mobileOptions(std::chrono::milliseconds(300)), fake.sysfs());
    fake.hang({"idevice_id", "-l"});
    fake.usbDevice("1-1", "05ac", "iPod touch", "P1");
    const auto started = std::chrono::steady_clock::now();
    const auto devices = quick.discoverConnectedDevices();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, "ios-usb-P1");
}

TEST_F(iOSDeviceEngineTest, ListsApps) {
    fake.answer({"ideviceinstaller", "-u", kUDID, "-l"},
                "CFBundleIdentifier, CFBundleShortVersionString, CFBundleDisplayName\n"
                "com.example.app, \"2.1\", \"My App, Pro\"\n");
    const auto apps = engine.listInstallediOSApps(kUDID);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].displayName, "My App, Pro");
    EXPECT_EQ(fake.callsOf("ideviceinstaller"), (std::vector<Args>{{"-u", kUDID, "-l"}}));

    // When the tool exits nonzero, its stderr, without the trailing newline, becomes the English
    // error description.
    fake.answer({"ideviceinstaller", "-u", kUDID, "-l"}, "", 1, "ERROR: Could not connect to lockdownd\n");
    try {
        (void)engine.listInstallediOSApps(kUDID);
        ADD_FAILURE();
    } catch (const MobileCoreError& error) {
        EXPECT_EQ(error.errorDescription(QuorLanguage::en), "ERROR: Could not connect to lockdownd");
    }
}

TEST_F(iOSDeviceEngineTest, BadUDIDsAreRefusedBeforeAnyToolRuns) {
    // Covers an empty UDID, UDIDs that begin with a dash and UDIDs that hold a space or line feed.
    for (const char* udid : {"", "-l", "--debug", "0000 1111", "0000\n1111"}) {
        EXPECT_THROW((void)engine.listInstallediOSApps(udid), MobileCoreError) << udid;
        EXPECT_THROW((void)engine.runExternalSSDBackup(udid, fake.root() / "b"), MobileCoreError) << udid;
    }
    EXPECT_TRUE(fake.adbCalls().empty());
    // Neither call recorded a tool run, and the refused backup did not create its target folder.
    EXPECT_FALSE(std::filesystem::exists(fake.root() / "b"));
}

TEST_F(iOSDeviceEngineTest, BackupStreamsOutputAndReturnsTheDeviceFolder) {
    // The script creates a folder and writes one line to stdout and one to stderr, so the streamed
    // output can be checked.
    fake.script({"idevicebackup2", "-u", kUDID, "backup"},
                "mkdir -p \"$5/$3\" && echo 'Backup Successful.' && echo 'note' >&2\n");
    // The log is guarded by a mutex, so the callback stays correct if chunks arrive on more than
    // one thread.
    std::mutex lock;
    std::string log;
    const auto root = fake.root() / "SSD" / "Backups";
    const auto result = engine.runExternalSSDBackup(kUDID, root, [&](std::string_view chunk) {
        std::lock_guard guard(lock);
        log += chunk;
    });
    // The result is the backup root joined with the UDID.
    EXPECT_EQ(result, root / kUDID);
    EXPECT_TRUE(std::filesystem::is_directory(result));
    EXPECT_NE(log.find("Backup Successful."), std::string::npos);
    // The backup root is passed as the last argument.
    EXPECT_EQ(fake.callsOf("idevicebackup2"), (std::vector<Args>{{"-u", kUDID, "backup", root.string()}}));

    // On a failing backup, the error payload is the tool's stdout with its trailing newline
    // trimmed.
    fake.answer({"idevicebackup2", "-u", kUDID, "backup"}, "partial\n", 1);
    try {
        (void)engine.runExternalSSDBackup(kUDID, root);
        ADD_FAILURE();
    } catch (const MobileCoreError& error) {
        EXPECT_EQ(error.payload(), "partial");
    }
}

TEST_F(iOSDeviceEngineTest, BackupCanBeCancelled) {
    fake.hang({"idevicebackup2", "-u", kUDID, "backup"}, "Receiving files\n");
    // Cancelling the shared token after 300 ms must end the hung backup with QuorProcessError
    // rather than MobileCoreError.
    auto token = std::make_shared<QuorProcessCancellation>();
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token->cancel();
    });
    EXPECT_THROW((void)engine.runExternalSSDBackup(kUDID, fake.root() / "b", {}, token), QuorProcessError);
    canceller.join();
}

TEST_F(iOSDeviceEngineTest, MissingToolsAreNamedWithInstallHints) {
    for (const char* tool : testing::kLibimobiledeviceTools) {
        // The test skips itself when the system has a real copy of any of the tools, since it
        // expects every tool to be missing.
        if (FakeMobileTools::systemHas(tool)) GTEST_SKIP() << "this system has its own " << tool;
        fake.removeTool(tool);
    }
    try {
        (void)engine.listInstallediOSApps(kUDID);
        ADD_FAILURE();
    } catch (const MobileCoreError& error) {
        EXPECT_EQ(error.errorDescription(QuorLanguage::en),
                  "ideviceinstaller not found. Install it with your package manager, for example: sudo apt install "
                  "ideviceinstaller");
        EXPECT_EQ(error.errorDescription(QuorLanguage::tr),
                  "ideviceinstaller bulunamadı. Paket yöneticinizle kurun, örneğin: sudo apt install ideviceinstaller");
    }
    try {
        (void)engine.runExternalSSDBackup(kUDID, fake.root() / "b");
        ADD_FAILURE();
    } catch (const MobileCoreError& error) {
        EXPECT_EQ(error.errorDescription(QuorLanguage::en),
                  "idevicebackup2 not found. Install libimobiledevice (sudo apt install libimobiledevice-utils) for "
                  "direct external SSD iPhone backups.");
        EXPECT_EQ(error.errorDescription(QuorLanguage::tr),
                  "idevicebackup2 bulunamadı. Doğrudan harici SSD iPhone yedekleri için libimobiledevice kurun (sudo "
                  "apt install libimobiledevice-utils).");
    }
    fake.usbDevice("1-1", "05ac", "iPhone", "S1");
    // Without the tools, discovery still finds the USB device through sysfs.
    EXPECT_EQ(engine.discoverConnectedDevices().size(), 1u);
    const auto status = engine.probeToolchain();
    EXPECT_FALSE(status.hasFulliOSToolchain());
    EXPECT_FALSE(status.ideviceInstallerPath);
}

TEST_F(iOSDeviceEngineTest, BridgeListsAppleThenAndroidAndReportsTools) {
    fake.answer({"idevice_id", "-l"}, std::string(kUDID) + "\n");
    iPhoneInfo(kUDID);
    // The unauthorized emulator is still listed, with the id "android-emulator-5554".
    fake.answer({"devices", "-l"}, "List of devices attached\nemulator-5554 unauthorized\n");
    const CorvaneMobileCoreBridge bridge(fake.mobileOptions());
    const auto devices = bridge.discoverAllUnifiedMobileDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].platform, MobilePlatform::ios);
    EXPECT_EQ(devices[1].id, "android-emulator-5554");

    // A failing Android side leaves the Apple devices.
    fake.hang({"devices", "-l"});
    // The limit leaves the fake iOS tools time to answer on a loaded machine.
    MobileToolOptions quick = fake.mobileOptions(std::chrono::milliseconds(1500));
    // With adb hung and a 1500 ms limit, only the iOS device comes back.
    EXPECT_EQ(CorvaneMobileCoreBridge(quick).discoverAllUnifiedMobileDevices().size(), 1u);

    // Each tool's path is reported inside the fake tools directory, and together they count as a
    // full iOS toolchain.
    const auto status = bridge.probeUnifiedToolchain();
    EXPECT_EQ(status.adbPath, (fake.tools() / "adb").string());
    EXPECT_EQ(status.scrcpyPath, (fake.tools() / "scrcpy").string());
    EXPECT_EQ(status.ideviceIdPath, (fake.tools() / "idevice_id").string());
    EXPECT_EQ(status.ideviceInstallerPath, (fake.tools() / "ideviceinstaller").string());
    EXPECT_TRUE(status.hasFulliOSToolchain());
}

}  // namespace
}  // namespace corvane
