/*
 * Tests AndroidADBService::listDevices and detectBinaries against a fake adb from
 * FakeAndroidTools. The fake answers each call from files keyed by an argument prefix, and it
 * records every call it receives. The helpers here prime the six per-device enrichment answers and
 * build the expected call lists. The cases cover enrichment of ready devices only, listing without
 * telemetry, list runs that fail, hang or ignore SIGTERM, a hung enrichment step, blank or failed
 * properties, a missing or unlaunchable adb, and the order of directories searched for adb.
 */
#include <gtest/gtest.h>

#include "AndroidFakeTools.hpp"
#include "core/android/AndroidADBError.hpp"
#include "core/android/AndroidADBService.hpp"

using namespace corvane;
using namespace corvane::testing;
using Args = std::vector<std::string>;

namespace {

// Passes only if action throws AndroidADBError of kind commandFailed with exactly this payload. If
// action returns normally the test fails, and any other exception type escapes to gtest as a
// failure.
void expectCommandFailed(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const AndroidADBError& error) {
        EXPECT_EQ(error.kind(), AndroidADBError::Kind::commandFailed);
        EXPECT_EQ(error.payload(), message);
    }
}

// Primes the six enrichment answers for one serial. Each getprop value gets the trailing newline a
// real shell prints. Battery, size and route come from captured fixture files. A null routes gives
// "ip route" empty output with status 0, so no Wi-Fi address can be found.
void answerPhone(FakeAndroidTools& fake, const std::string& serial, const char* maker, const char* model,
                 const char* release, const char* battery, const char* wmSize, const char* routes) {
    fake.answer({"-s", serial, "shell", "getprop", "ro.product.manufacturer"}, std::string(maker) + "\n");
    fake.answer({"-s", serial, "shell", "getprop", "ro.product.model"}, std::string(model) + "\n");
    fake.answer({"-s", serial, "shell", "getprop", "ro.build.version.release"}, std::string(release) + "\n");
    fake.answer({"-s", serial, "shell", "dumpsys", "battery"}, captured(battery));
    fake.answer({"-s", serial, "shell", "wm", "size"}, captured(wmSize));
    fake.answer({"-s", serial, "shell", "ip", "route"}, routes ? captured(routes) : "");
}

// Builds "-s serial" followed by rest, the shape of every enrichment call.
Args enrichmentCall(const std::string& serial, std::initializer_list<const char*> rest) {
    Args args{"-s", serial};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

}  // namespace

// The Windows fixture lists five devices: three ready and two not ready. Only the first two ready
// serials get answers, so the third shows what happens when every enrichment step yields nothing.
TEST(AndroidDeviceList, EnrichesOnlyReadyDevicesWithSixRunsEach) {
    FakeAndroidTools fake;
    fake.answer({"devices", "-l"}, captured("devices-l-windows.txt"));
    answerPhone(fake, "R5CW30ABCDE", "samsung", "SM-S918B", "14", "battery-samsung-s23.txt", "wm-size-override.txt",
                "ip-route-mobile-and-wifi.txt");
    // The Pixel prints no "src" address; the third ready device answers nothing at all.
    answerPhone(fake, "192.168.1.42:5555", "Google", "Pixel 8 Pro", "15", "battery-pixel8-full.txt", "wm-size.txt",
                nullptr);

    AndroidADBService service(fake.options());
    const auto devices = service.listDevices(true);
    ASSERT_EQ(devices.size(), 5u);

    EXPECT_EQ(devices[0].displayName(), "Samsung SM-S918B");
    EXPECT_EQ(devices[0].androidVersion, "14");
    ASSERT_TRUE(devices[0].battery);
    EXPECT_EQ(devices[0].battery->level, 85);
    EXPECT_EQ(devices[0].battery->formattedTemperature(), "28.5\u00B0C");
    EXPECT_EQ(devices[0].resolution->displayString(), "1080\u00D72340");
    // Taken from the "src" address in the mobile-and-wifi route fixture.
    EXPECT_EQ(devices[0].wifiIP, "192.168.1.42");

    EXPECT_EQ(devices[1].displayName(), "Google Pixel 8 Pro");
    EXPECT_TRUE(devices[1].battery->isFull);
    EXPECT_EQ(devices[1].resolution->displayString(), "1080\u00D72340");
    // Routes were null, so the empty output leaves wifiIP absent rather than failing the device.
    EXPECT_EQ(devices[1].wifiIP, std::nullopt);

    EXPECT_TRUE(devices[2].state.isReady());
    EXPECT_EQ(devices[2].manufacturer, std::nullopt);
    EXPECT_EQ(devices[2].battery, std::nullopt);
    EXPECT_EQ(devices[2].resolution, std::nullopt);
    // No getprop answered, so the name can only come from the list line itself, as in
    // EmptyPropertiesStayAbsent.
    EXPECT_EQ(devices[2].displayName(), "Pixel 8");

    // Devices that are not ready keep every enriched field empty.
    for (std::size_t i : {3u, 4u}) {
        EXPECT_FALSE(devices[i].state.isReady());
        EXPECT_EQ(devices[i].manufacturer, std::nullopt);
        EXPECT_EQ(devices[i].battery, std::nullopt);
    }

    // One list run, then six runs per ready device, strictly in list order.
    std::vector<Args> expected{{"devices", "-l"}};
    // Each serial literal is copied into a std::string so enrichmentCall can take it.
    for (const std::string serial :
         {"R5CW30ABCDE", "192.168.1.42:5555", "adb-2A281FDH30012S-vWgJpA._adb-tls-connect._tcp"}) {
        expected.push_back(enrichmentCall(serial, {"shell", "getprop", "ro.product.manufacturer"}));
        expected.push_back(enrichmentCall(serial, {"shell", "getprop", "ro.product.model"}));
        expected.push_back(enrichmentCall(serial, {"shell", "getprop", "ro.build.version.release"}));
        expected.push_back(enrichmentCall(serial, {"shell", "dumpsys", "battery"}));
        expected.push_back(enrichmentCall(serial, {"shell", "wm", "size"}));
        expected.push_back(enrichmentCall(serial, {"shell", "ip", "route"}));
    }
    // Exact equality proves three things: the runs are sequential in list order, each device's six
    // steps keep a fixed order, and no call goes to the two devices that are not ready.
    EXPECT_EQ(fake.adbCalls(), expected);
}

TEST(AndroidDeviceList, WithoutTelemetryOnlyTheListRuns) {
    FakeAndroidTools fake;
    fake.answer({"devices", "-l"}, captured("devices-l-linux.txt"));
    AndroidADBService service(fake.options());
    const auto before = std::chrono::system_clock::now();
    const auto devices = service.listDevices(false);
    ASSERT_EQ(devices.size(), 3u);
    // Every device from one listing shares a single timestamp, taken no earlier than the call
    // began.
    EXPECT_EQ(devices[0].lastSeen, devices[2].lastSeen);
    EXPECT_GE(devices[0].lastSeen, before);
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"devices", "-l"}}));
}

// Status 1 with empty stderr yields the generic message. With stderr present, the payload is
// stderr verbatim, newline included.
TEST(AndroidDeviceList, FailuresOfTheListRun) {
    FakeAndroidTools fake;
    AndroidADBService service(fake.options());
    // Answering after the service is built works because the fake reads its answer files at call
    // time, and answer() first deletes any earlier files for the same prefix.
    fake.answer({"devices", "-l"}, "", 1);
    expectCommandFailed([&] { service.listDevices(true); }, "adb devices failed");
    // The tool's standard error is passed on untrimmed.
    fake.answer({"devices", "-l"}, "", 1, "error: could not install *smartsocket* listener: Address in use\n");
    expectCommandFailed([&] { service.listDevices(true); },
                        "error: could not install *smartsocket* listener: Address in use\n");
}

// hang() writes no status, so the fake adb never exits. The 300 ms limit appears in the message as
// "0.3 seconds".
TEST(AndroidDeviceList, AHungListRunIsCancelled) {
    FakeAndroidTools fake;
    fake.hang({"devices", "-l"});
    AndroidADBService service(fake.options(std::chrono::milliseconds(300)));
    expectCommandFailed([&] { service.listDevices(true); }, "adb did not answer within 0.3 seconds.");
    const auto pids = fake.adbCallPids();
    ASSERT_EQ(pids.size(), 1u);
    // isReaped needs ESRCH from kill(pid, 0). A zombie would still exist, so this also checks that
    // the service waited on the killed child.
    EXPECT_TRUE(isReaped(pids[0]));
}

// An adb that traps SIGTERM is killed 2 s after it: the limit cannot be outlasted.
TEST(AndroidDeviceList, AListRunThatIgnoresTermIsKilledAfterTheGrace) {
    // The script ignores TERM and would sleep 30 s. A 0.3 s limit plus the 2 s grace is 2.3 s, so
    // 2.2 is a lower bound just under that. The 20 s upper bound shows SIGKILL ended the script,
    // not its own exit.
    FakeAndroidTools fake;
    fake.script({"devices", "-l"}, "trap '' TERM\nsleep 30\n");
    AndroidADBService service(fake.options(std::chrono::milliseconds(300)));
    const auto start = std::chrono::steady_clock::now();
    expectCommandFailed([&] { service.listDevices(true); }, "adb did not answer within 0.3 seconds.");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 2.2);
    EXPECT_LT(seconds, 20.0) << "not the script's own end";
    EXPECT_TRUE(isReaped(fake.adbCallPids().at(0)));
}

// The device list is given inline with a single ready device, so exactly one enrichment round
// runs.
TEST(AndroidDeviceList, AHungEnrichmentStepOnlyLeavesItsFieldsAbsent) {
    FakeAndroidTools fake;
    fake.answer({"devices", "-l"}, "List of devices attached\nR5CW30ABCDE device usb:1-1\n");
    answerPhone(fake, "R5CW30ABCDE", "samsung", "SM-S918B", "14", "battery-samsung-s23.txt", "wm-size.txt",
                "ip-route-mobile-only.txt");
    // Overrides only the battery answer primed just above, because hang() removes earlier answer
    // files for that prefix.
    fake.hang({"-s", "R5CW30ABCDE", "shell", "dumpsys", "battery"});
    AndroidADBService service(fake.options(std::chrono::milliseconds(300)));
    const auto devices = service.listDevices(true);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].battery, std::nullopt);
    EXPECT_EQ(devices[0].modelName, "SM-S918B");
    EXPECT_EQ(devices[0].resolution->displayString(), "1080\u00D72340");
    EXPECT_EQ(devices[0].wifiIP, "10.193.122.17");
    // 1 list call plus 6 enrichment calls: the size and route steps after the hung battery step
    // still ran.
    EXPECT_EQ(fake.adbCalls().size(), 7u);
}

TEST(AndroidDeviceList, EmptyPropertiesStayAbsent) {
    FakeAndroidTools fake;
    // The line has no "List of devices attached" header, yet still yields one device.
    fake.answer({"devices", "-l"}, "R5CW30ABCDE device model:SM_S918B\n");
    // Whitespace and CRLF alone trim to nothing, so manufacturer stays absent instead of becoming
    // "".
    fake.answer({"-s", "R5CW30ABCDE", "shell", "getprop", "ro.product.manufacturer"}, " \r\n");
    // A nonzero status discards the output even though it looks like a valid model.
    fake.answer({"-s", "R5CW30ABCDE", "shell", "getprop", "ro.product.model"}, "SM-S918B\n", 1);
    AndroidADBService service(fake.options());
    const auto devices = service.listDevices(true);
    EXPECT_EQ(devices.at(0).manufacturer, std::nullopt);
    EXPECT_EQ(devices.at(0).modelName, std::nullopt);
    // The name falls back to the list's model field, with the underscore shown as a space.
    EXPECT_EQ(devices.at(0).displayName(), "SM S918B");
}

TEST(AndroidDeviceList, MissingAdb) {
    // The locator would find a system adb after the removed fake, so "not found" cannot be
    // provoked here.
    if (FakeAndroidTools::systemHas("adb")) GTEST_SKIP() << "this system has its own adb";
    FakeAndroidTools fake;
    fake.removeTool("adb");
    AndroidADBService service(fake.options());
    try {
        service.listDevices(false);
        ADD_FAILURE() << "no error";
    } catch (const AndroidADBError& error) {
        EXPECT_EQ(error, AndroidADBError::binaryNotFound("adb"));
    }
    // Losing adb does not hide scrcpy, whose fake link is still in the tools folder.
    EXPECT_FALSE(service.detectBinaries().hasADB());
    EXPECT_TRUE(service.detectBinaries().hasScrcpy());
}

TEST(AndroidDeviceList, ALaunchErrorPassesThroughUnchanged) {
    FakeAndroidTools fake;
    fake.removeTool("adb");
    // The script names an interpreter that does not exist, so launching it fails at exec time.
    writeFile(fake.tools() / "adb", "#!/nonexistent/interpreter\n");
    // owner_all makes the file executable, so launch is actually attempted instead of being
    // rejected as not executable.
    std::filesystem::permissions(fake.tools() / "adb", std::filesystem::perms::owner_all);
    AndroidADBService service(fake.options());
    // The launch failure is raised as std::system_error, not wrapped into AndroidADBError.
    EXPECT_THROW(service.listDevices(false), std::system_error);
}

// Order is the home SDK folder first, then ANDROID_HOME, then ANDROID_SDK_ROOT, each with
// "/platform-tools" appended. The fake sets HOME, so sdkDir is inside the test's own folder.
TEST(AndroidToolDiscovery, ExtraDirectories) {
    FakeAndroidTools fake;
    const auto sdkDir = (fake.home() / "Android" / "Sdk" / "platform-tools").string();
    EXPECT_EQ(AndroidADBService::extraBinarySearchDirectories(), std::vector<std::string>{sdkDir});
    // An empty ANDROID_HOME is treated like an unset one and adds no directory.
    fake.environment().set("ANDROID_HOME", "");
    fake.environment().set("ANDROID_SDK_ROOT", "/opt/android-sdk");
    EXPECT_EQ(AndroidADBService::extraBinarySearchDirectories(),
              (std::vector<std::string>{sdkDir, "/opt/android-sdk/platform-tools"}));
    fake.environment().set("ANDROID_HOME", "/srv/sdk");
    EXPECT_EQ(AndroidADBService::extraBinarySearchDirectories(),
              (std::vector<std::string>{sdkDir, "/srv/sdk/platform-tools", "/opt/android-sdk/platform-tools"}));
}

TEST(AndroidToolDiscovery, FindsAdbUnderAndroidHome) {
    FakeAndroidTools fake;
    const auto sdk = fake.root() / "sdk";
    std::filesystem::create_directories(sdk / "platform-tools");
    std::filesystem::create_symlink(fakeToolsDir() / "adb", sdk / "platform-tools" / "adb");
    fake.environment().set("ANDROID_HOME", sdk.string());
    auto options = fake.options();
    // Clearing the leading directories keeps the fake tools folder from being searched first, so
    // the hit must come from ANDROID_HOME.
    options.leadingSearchDirectories.clear();
    AndroidADBService service(options);
    EXPECT_EQ(service.detectBinaries().adbURL, sdk / "platform-tools" / "adb");
}

// A bin folder under resourcesDirectory takes precedence over the leading search directories for
// adb. scrcpy is absent there, so it still resolves to the tools folder.
TEST(AndroidToolDiscovery, ResourcesBinWinsOverEverythingElse) {
    FakeAndroidTools fake;
    const auto resources = fake.root() / "resources";
    std::filesystem::create_directories(resources / "bin");
    std::filesystem::create_symlink(fakeToolsDir() / "adb", resources / "bin" / "adb");
    auto options = fake.options();
    options.resourcesDirectory = resources;
    AndroidADBService service(options);
    const auto status = service.detectBinaries();
    EXPECT_EQ(status.adbURL, resources / "bin" / "adb");
    EXPECT_EQ(status.scrcpyURL, fake.tools() / "scrcpy");
}
