/*
 * Checks how AndroidADBService starts, tracks and ends scrcpy mirror windows, using the scripts of
 * FakeAndroidTools, which record each child's arguments, environment and pid. launchScrcpy returns
 * the argument list it built and adds the serial to activeMirrorSerials at once. A watcher thread
 * later reports the child's end through the TerminationHandler as a signal number or an exit code,
 * and removes the serial. Because these reports and the recorded files arrive asynchronously, each
 * test polls with eventually before reading them. The usual order is launch, wait for the
 * recording, stop, then wait for the report and check that the pid was reaped.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "AndroidFakeTools.hpp"
#include "core/android/AndroidADBError.hpp"
#include "core/android/AndroidADBService.hpp"
#include "kit/logging/QuorAppLogger.hpp"

using namespace corvane;
using namespace corvane::testing;
using Args = std::vector<std::string>;

namespace {

// Terminations reported through onTerminated, from the watcher threads.
struct Terminations {
    // Guards reports, because the handler runs on watcher threads while the test thread reads
    // snapshot.
    std::mutex lock;
    std::vector<std::pair<std::string, std::int32_t>> reports;

    // The lambda captures this, so a Terminations must outlive every service whose watchers can
    // still call the handler; each test declares it before or beside the service.
    AndroidADBService::TerminationHandler handler() {
        return [this](const std::string& serial, std::int32_t status) {
            std::lock_guard guard(lock);
            reports.emplace_back(serial, status);
        };
    }
    // Returns a copy, so a caller can index it after the lock is released even while further
    // reports arrive.
    std::vector<std::pair<std::string, std::int32_t>> snapshot() {
        std::lock_guard guard(lock);
        return reports;
    }
};

// Only the window title is set; every other option keeps its default.
ScrcpyLaunchOptions titled(const char* title) {
    ScrcpyLaunchOptions options;
    options.windowTitle = title;
    return options;
}

}  // namespace

TEST(AndroidMirror, LaunchRecordsAndStopReportsTheSignal) {
    FakeAndroidTools fake;
    AndroidADBService service(fake.options());
    Terminations terminations;
    ScrcpyLaunchOptions options = titled("Corvane \u00B7 Pixel 8");
    options.alwaysOnTop = true;
    // The balanced preset yields the fps, bit-rate and size flags, alwaysOnTop adds
    // --always-on-top, and the title comes last, after the serial pair.
    const auto arguments = service.launchScrcpy("R5CW30ABCDE", ScrcpyPreset::balanced, options, terminations.handler());
    const Args expected{"-s", "R5CW30ABCDE", "--max-fps", "60", "--video-bit-rate", "8M", "--max-size", "1440",
                        "--always-on-top", "--window-title", "Corvane \u00B7 Pixel 8"};
    EXPECT_EQ(arguments, expected);
    // The serial counts as active as soon as launchScrcpy returns, before the child has written
    // anything.
    EXPECT_EQ(service.activeMirrorSerials(), std::set<std::string>{"R5CW30ABCDE"});
    // The child writes its arguments some time after the launch, so this polls instead of reading
    // once.
    ASSERT_TRUE(eventually([&] { return fake.mirrorArguments().size() == 1; }));
    EXPECT_EQ(fake.mirrorArguments()[0], expected);

    // Removal from the active set happens synchronously inside stopScrcpy, but the termination
    // report comes later from the watcher.
    service.stopScrcpy("R5CW30ABCDE");
    EXPECT_TRUE(service.activeMirrorSerials().empty());
    ASSERT_TRUE(eventually([&] { return terminations.snapshot().size() == 1; }));
    // A stopped mirror reports the signal that ended it, here SIGTERM, as its status.
    EXPECT_EQ(terminations.snapshot()[0], std::make_pair(std::string("R5CW30ABCDE"), std::int32_t{SIGTERM}));
    EXPECT_TRUE(isReaped(fake.mirrorPids().at(0)));
}

TEST(AndroidMirror, AMirrorThatEndsByItselfIsNoticed) {
    FakeAndroidTools fake;
    // Set before the launch so the child inherits it: in this mode the script ends by itself with
    // status 3.
    fake.environment().set("FAKE_SCRCPY_MODE", "exit:3");
    AndroidADBService service(fake.options());
    Terminations terminations;
    service.launchScrcpy("S", ScrcpyPreset::ultra60fps, {}, terminations.handler());
    ASSERT_TRUE(eventually([&] { return terminations.snapshot().size() == 1; }));
    // An exit of its own reports the exit code 3, not a signal number.
    EXPECT_EQ(terminations.snapshot()[0], std::make_pair(std::string("S"), std::int32_t{3}));
    // The watcher drops the serial without any stopScrcpy call.
    EXPECT_TRUE(service.activeMirrorSerials().empty());
    EXPECT_TRUE(isReaped(fake.mirrorPids().at(0)));
}

TEST(AndroidMirror, OneMirrorPerDevice) {
    FakeAndroidTools fake;
    AndroidADBService service(fake.options());
    Terminations terminations;
    service.launchScrcpy("S", ScrcpyPreset::balanced, titled("first"), terminations.handler());
    ASSERT_TRUE(eventually([&] { return fake.mirrorPids().size() == 1; }));
    // Launching again for the same serial ends the first window, whose late report must not take
    // away the second window's entry.
    service.launchScrcpy("S", ScrcpyPreset::keepScreenOff, titled("second"), terminations.handler());
    // The first window's end is reported, but it must not remove the second one.
    ASSERT_TRUE(eventually([&] { return terminations.snapshot().size() == 1; }));
    EXPECT_EQ(service.activeMirrorSerials(), std::set<std::string>{"S"});
    ASSERT_TRUE(eventually([&] { return fake.mirrorPids().size() == 2; }));
    // The first child has been collected while the second one still runs.
    EXPECT_TRUE(isReaped(fake.mirrorPids()[0]));
    EXPECT_FALSE(isReaped(fake.mirrorPids()[1]));

    service.launchScrcpy("T", ScrcpyPreset::balanced, {}, terminations.handler());
    EXPECT_EQ(service.activeMirrorSerials(), (std::set<std::string>{"S", "T"}));
    // Both windows end here, so three reports are expected in all: the replaced first S window,
    // the second S window and T.
    service.stopAllScrcpy();
    EXPECT_TRUE(service.activeMirrorSerials().empty());
    ASSERT_TRUE(eventually([&] { return terminations.snapshot().size() == 3; }));
}

TEST(AndroidMirror, TheChildFindsTheSameAdb) {
    FakeAndroidTools fake;
    AndroidADBService service(fake.options());
    const std::string adb = (fake.tools() / "adb").string();

    // With PATH lacking the tools folder, the child's PATH gets that folder in front, followed by
    // /usr/local/bin:/usr/bin:/bin, as the expectation for A shows.
    fake.environment().set("PATH", "/usr/bin:/bin");
    service.launchScrcpy("A", ScrcpyPreset::balanced, {});
    // PATH already holds the tools folder here, so B's PATH is passed through unchanged.
    fake.environment().set("PATH", "/usr/bin:" + fake.tools().string() + ":/bin");
    service.launchScrcpy("B", ScrcpyPreset::balanced, {});
    // An unset PATH gets the same default as A, which C's expectation shows.
    fake.environment().unset("PATH");
    service.launchScrcpy("C", ScrcpyPreset::balanced, {});
    ASSERT_TRUE(eventually([&] { return fake.mirrorArguments().size() == 3; }));  // written after the environment

    // Files may be recorded in an order other than the launch order, so environments are paired
    // with their calls by the serial, which sits right after "-s".
    std::map<std::string, Args> bySerial;
    const auto arguments = fake.mirrorArguments();
    const auto environments = fake.mirrorEnvironments();
    for (std::size_t i = 0; i < arguments.size(); ++i) bySerial[arguments[i].at(1)] = environments[i];
    EXPECT_EQ(bySerial["A"], (Args{"ADB=" + adb, "PATH=" + fake.tools().string() + ":/usr/local/bin:/usr/bin:/bin"}));
    EXPECT_EQ(bySerial["B"], (Args{"ADB=" + adb, "PATH=/usr/bin:" + fake.tools().string() + ":/bin"}));
    EXPECT_EQ(bySerial["C"], (Args{"ADB=" + adb, "PATH=" + fake.tools().string() + ":/usr/local/bin:/usr/bin:/bin"}));
}

TEST(AndroidMirror, MissingTools) {
    FakeAndroidTools fake;
    AndroidADBService service(fake.options());
    // Removing our adb only shows the case without one when no system adb could be found on PATH
    // in its place.
    if (!FakeAndroidTools::systemHas("adb")) {
        // Without adb the mirror still starts, with no ADB variable of ours.
        fake.removeTool("adb");
        service.launchScrcpy("A", ScrcpyPreset::balanced, {});
        ASSERT_TRUE(eventually([&] { return fake.mirrorArguments().size() == 1; }));
        // The first recorded entry shows that the child received no ADB variable at all.
        EXPECT_EQ(fake.mirrorEnvironments()[0].at(0), "ADB=<unset>");
    }
    // A system scrcpy would be found after ours is removed, so the error case can't be reached.
    if (FakeAndroidTools::systemHas("scrcpy")) GTEST_SKIP() << "this system has its own scrcpy";
    fake.removeTool("scrcpy");
    try {
        // The missing binary is reported as AndroidADBError before any child starts.
        service.launchScrcpy("B", ScrcpyPreset::balanced, {});
        ADD_FAILURE() << "no error";
    } catch (const AndroidADBError& error) {
        EXPECT_EQ(error, AndroidADBError::binaryNotFound("scrcpy"));
        EXPECT_EQ(error.errorDescription(QuorLanguage::en),
                  "'scrcpy' was not found. Install it with your package manager, for example: sudo apt install adb "
                  "scrcpy");
    }
}

TEST(AndroidMirror, TheServiceClosesItsWindowsWhenItGoes) {
    FakeAndroidTools fake;
    Terminations terminations;
    {
        AndroidADBService service(fake.options());
        service.launchScrcpy("A", ScrcpyPreset::balanced, {}, terminations.handler());
        service.launchScrcpy("B", ScrcpyPreset::balanced, {}, terminations.handler());
        ASSERT_TRUE(eventually([&] { return fake.mirrorPids().size() == 2; }));
    }
    // Checked without polling: by the time the service's destructor returns, both children have
    // ended and both reports have been delivered.
    EXPECT_EQ(terminations.snapshot().size(), 2u);
    for (const pid_t pid : fake.mirrorPids()) EXPECT_TRUE(isReaped(pid));
}

// scrcpy that ignores SIGTERM (as after a second Ctrl-C) is killed 2 s after the stop.
TEST(AndroidMirror, AMirrorThatIgnoresTermIsKilledAfterTheGrace) {
    FakeAndroidTools fake;
    // In this mode the script ignores SIGTERM, so only the forced kill can end it.
    fake.environment().set("FAKE_SCRCPY_MODE", "ignore-term");
    AndroidADBService service(fake.options());
    Terminations terminations;
    service.launchScrcpy("A", ScrcpyPreset::balanced, {}, terminations.handler());
    ASSERT_TRUE(eventually([&] { return fake.mirrorPids().size() == 1; }));  // recorded once SIGTERM is ignored
    const auto start = std::chrono::steady_clock::now();
    service.stopScrcpy("A");
    // The limit is generous, well above the grace period, so a slow machine still passes.
    ASSERT_TRUE(eventually([&] { return terminations.snapshot().size() == 1; }, std::chrono::seconds(20)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Shows that the kill came only after the grace period had been waited out, not straight after
    // the stop.
    EXPECT_GE(seconds, 1.9);
    // The report carries SIGKILL, the signal that finally ended the child.
    EXPECT_EQ(terminations.snapshot()[0].second, SIGKILL);
    EXPECT_TRUE(isReaped(fake.mirrorPids().at(0)));
}

// A throwing end handler is caught on the watcher thread; the program goes on.
TEST(AndroidMirror, AThrowingEndHandlerDoesNotEndTheProgram) {
    FakeAndroidTools fake;
    fake.environment().set("FAKE_SCRCPY_MODE", "exit:3");
    TempDir logs;
    auto options = fake.options();
    // The logger writes into a temporary folder, so the caught error can be read back with
    // recentEntries.
    options.logger = std::make_shared<QuorAppLogger>("Corvane", logs.path(), 1 << 20, 1, nullptr);
    AndroidADBService service(options);
    service.launchScrcpy("A", ScrcpyPreset::balanced, {},
                         [](const std::string&, std::int32_t) { throw std::runtime_error("window list gone"); });
    // The exception's message reaches the error log instead of ending the process.
    ASSERT_TRUE(eventually([&] { return !options.logger->recentEntries(10, QuorLogLevel::error).empty(); }));
    EXPECT_NE(options.logger->recentEntries(10, QuorLogLevel::error)[0].message.find("window list gone"),
              std::string::npos);
    // Even though the handler threw, the serial is still removed from the active set.
    EXPECT_TRUE(eventually([&] { return service.activeMirrorSerials().empty(); }));
}

TEST(AndroidMirror, ALaunchErrorRecordsNothing) {
    FakeAndroidTools fake;
    fake.removeTool("scrcpy");
    // The file exists and is executable, but its interpreter does not, so the failure comes from
    // starting the process, not from finding the binary.
    writeFile(fake.tools() / "scrcpy", "#!/nonexistent/interpreter\n");
    std::filesystem::permissions(fake.tools() / "scrcpy", std::filesystem::perms::owner_all);
    AndroidADBService service(fake.options());
    // Starting the process fails with std::system_error, and the serial is never added to the
    // active set.
    EXPECT_THROW(service.launchScrcpy("A", ScrcpyPreset::balanced, {}), std::system_error);
    EXPECT_TRUE(service.activeMirrorSerials().empty());
}
