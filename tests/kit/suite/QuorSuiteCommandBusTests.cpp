/*
 * Tests the command bus, which keeps one pending command per target app as a file in a private
 * Commands folder and signals it with a session-bus notification. The base fixture points
 * XDG_DATA_HOME, XDG_DATA_DIRS, HOME and DBUS_SESSION_BUS_ADDRESS at an empty temp tree, so no
 * real install or bus is seen. The derived session-bus fixture clears that address and starts a
 * PrivateSessionBus instead. Tests enqueue envelopes and then peek, consume or listen for them.
 * Received gathers handler calls made from other threads, so a test can wait for them with a bound
 * instead of sleeping. The send and execute tests check which transport and result row each case
 * produces, in English and Turkish.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/suite/PrivateSessionBus.hpp"
#include "kit/suite/QuorSuiteCLIBridge.hpp"
#include "kit/suite/QuorSuiteCommandBus.hpp"
#include "kit/suite/QuorSuiteSessionBus.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Every envelope in these tests uses kCorvane as both source and target.
const QuorSuiteApp kCorvane = QuorSuiteApp::corvane();
const QuorSuiteCommandKind kConnect = QuorSuiteCommandKind::linkConnectDevice();

// Moves the timestamp back by age, so a negative age places the command in the future. The consume
// tests judge staleness against this timestamp.
QuorSuiteCommandEnvelope envelopeAged(std::chrono::seconds age, std::string payload = "10.0.0.2:5555") {
    auto envelope = QuorSuiteCommandEnvelope::make(kConnect, kCorvane, kCorvane, std::nullopt, std::nullopt, payload);
    envelope.timestamp -= age;
    return envelope;
}

// Envelopes handed to a listener, waited for with a bound.
class Received {
public:
    // The bus may call the handler from its own thread. The push and the notify therefore run
    // under the mutex that waitFor and envelopes also lock.
    QuorSuiteCommandBus::Handler handler() {
        return [this](const QuorSuiteCommandEnvelope& envelope) {
            std::lock_guard lock(mutex_);
            envelopes_.push_back(envelope);
            arrived_.notify_all();
        };
    }
    // Returns false if fewer than count envelopes have arrived when the timeout ends. The
    // predicate also counts envelopes that arrived before the wait began, so no notify is missed.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return envelopes_.size() >= count; });
    }
    // Returns a copy, so the caller can read it while the handler keeps appending.
    std::vector<QuorSuiteCommandEnvelope> envelopes() {
        std::lock_guard lock(mutex_);
        return envelopes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<QuorSuiteCommandEnvelope> envelopes_;
};

class QuorSuiteCommandBusTest : public ::testing::Test {
protected:
    QuorSuiteCommandBusTest() {
        // Nothing of the real desktop: no installed applications, no session bus unless a test starts one.
        environment.set("XDG_DATA_HOME", (temp.path() / "data").string());
        environment.set("XDG_DATA_DIRS", (temp.path() / "system").string());
        environment.set("HOME", (temp.path() / "home").string());
        // A unix socket path that does not exist, so any attempt to reach a session bus fails
        // instead of finding the user's real bus.
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "no-bus").string());
    }

    // The entry goes into the data home's applications folder, and exec is written verbatim after
    // Exec=. With it in place, kCorvane counts as installed.
    void installDesktopEntry(const std::string& exec) {
        testing::writeFile(temp.path() / "data" / "applications" / "corvane.desktop",
                           "[Desktop Entry]\nType=Application\nName=Corvane\nExec=" + exec + "\n");
    }

    TempDir temp;
    testing::ScopedEnvironment environment;
    std::shared_ptr<QuorAppLogger> logger = testing::scratchLogger(temp.path() / "logs");
    // Members are built before the constructor body runs. bus therefore gets its base folder
    // straight from temp and does not depend on the XDG variables set there.
    QuorSuiteCommandBus bus{temp.path() / "suite", logger};
};

TEST_F(QuorSuiteCommandBusTest, NamesFollowTheApplication) {
    EXPECT_EQ(bus.commandsDirectory(), temp.path() / "suite" / "Commands");
    // The pending file is named after the app in lower case, with a -cmd.json suffix.
    EXPECT_EQ(bus.pendingFile(kCorvane), temp.path() / "suite" / "Commands" / "corvane-cmd.json");
    EXPECT_EQ(QuorSuiteCommandBus::notificationName(kCorvane), "com.halvenor.suite.command.corvane");
    EXPECT_EQ(QuorSuiteCLIBridge::dataChangedNotificationName(kCorvane), "com.halvenor.suite.datachanged.corvane");
    // The default base folder follows XDG_DATA_HOME.
    EXPECT_EQ(QuorSuiteCommandBus::defaultBaseDirectory(), temp.path() / "data" / "Halvenor" / "SuiteTelemetry");
    EXPECT_EQ(kCorvane.bundleIdentifier(), "com.halvenor.corvane");
    EXPECT_EQ(kCorvane.cliBinaryNames(), (std::vector<std::string>{"corvane-cli", "corvane"}));
    // named matches the app name regardless of case.
    EXPECT_EQ(QuorSuiteApp::named("CORVANE"), kCorvane);
}

// A target has only one pending file, so the second enqueue replaces the first. The folder must be
// 0700. Peek leaves the file in place, while consume returns the same envelope and removes both
// the pending file and its claimed copy.
TEST_F(QuorSuiteCommandBusTest, EnqueueWritesOnePrivatePendingFileThatANewerCommandReplaces) {
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s, "first")));
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s, "second")));
    struct stat info {};
    ASSERT_EQ(::stat(bus.commandsDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The last argument works as an age limit: the drop test shows a 20 s old command passes 25
    // and a 30 s old one does not.
    const auto peeked = bus.peekPendingCommand(kCorvane, std::chrono::system_clock::now(), 25);
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->payload, "second");
    EXPECT_TRUE(std::filesystem::exists(bus.pendingFile(kCorvane)));
    const auto consumed = bus.consumePendingCommand(kCorvane, std::chrono::system_clock::now(), 25);
    EXPECT_EQ(consumed, peeked);
    // The claimed copy is gone too: the folder is empty.
    EXPECT_TRUE(std::filesystem::is_empty(bus.commandsDirectory()));
    // A second consume with nothing pending gives an empty optional.
    EXPECT_FALSE(bus.consumePendingCommand(kCorvane, std::chrono::system_clock::now(), 25));
}

// Each case first enqueues a command, so the folder exists with its private mode, and then
// overwrites the pending file with the case's text. The pending file is gone afterwards whatever
// the verdict, so a bad command cannot block the next one.
TEST_F(QuorSuiteCommandBusTest, ConsumeDropsStaleAndUndecodableCommands) {
    const auto now = std::chrono::system_clock::now();
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // absent: a command 30 s old
        bool handled;
    };
    // The "20 s ahead" row shows the age limit also tolerates a timestamp 20 s in the future. The
    // "unknown target" row fails to decode because "Other" names no known app. The "too large" row
    // is 100,000 bytes of spaces and is refused.
    const std::vector<Case> cases{
        {"30 s old", envelopeAged(30s).encode(), false},
        {"20 s old", envelopeAged(20s).encode(), true},
        {"20 s ahead", envelopeAged(-20s).encode(), true},
        {"not JSON", "garbage", false},
        {"unknown target", R"({"id":"A","timestamp":"2026-01-01T00:00:00Z","sourceApp":"Corvane","targetApp":"Other","kind":"linkConnectDevice"})", false},
        {"too large", std::string(100'000, ' '), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(bus.enqueue(envelopeAged(0s)));  // creates the private folder
        testing::writeFile(bus.pendingFile(kCorvane), *c.contents);
        EXPECT_EQ(bus.consumePendingCommand(kCorvane, now, 25).has_value(), c.handled) << c.name;
        EXPECT_FALSE(std::filesystem::exists(bus.pendingFile(kCorvane))) << c.name;
    }
}

// Reproduces a race: the pending file has been claimed by rename, and then a new command arrives.
// Because enqueue creates a fresh file, consume takes "second" and never touches the renamed copy.
TEST_F(QuorSuiteCommandBusTest, ACommandWrittenAfterTheClaimStaysForTheNextCall) {
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s, "first")));
    // What consume does first: claim the file under a name of its own.
    const auto claimed = bus.commandsDirectory() / ".claimed-by-test";
    ASSERT_EQ(::rename(bus.pendingFile(kCorvane).c_str(), claimed.c_str()), 0);
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s, "second")));
    // A consumer that reads and deletes the pending name loses nothing: "second" is a new file.
    const auto next = bus.consumePendingCommand(kCorvane, std::chrono::system_clock::now(), 25);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->payload, "second");
    EXPECT_TRUE(std::filesystem::exists(claimed));
}

// Consume checks the folder and the file before reading. A folder open to others (0755) is refused
// and the file left alone. A symlink at the pending name is removed without being followed. A file
// owned by another uid is refused. Each refusal adds one warn-level log entry in the "suite"
// category.
TEST_F(QuorSuiteCommandBusTest, CommandsOutsideAPrivateFolderOrFromAnotherOwnerAreDropped) {
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s)));
    ::chmod(bus.commandsDirectory().c_str(), 0755);
    EXPECT_FALSE(bus.consumePendingCommand(kCorvane, std::chrono::system_clock::now(), 25));
    EXPECT_TRUE(std::filesystem::exists(bus.pendingFile(kCorvane)));  // not ours to judge: left alone
    // Reading the warn-level entries back gives one new entry for each refusal, which the later
    // size checks rely on.
    auto entries = logger->recentEntries(5, QuorLogLevel::warn);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "suite");
    EXPECT_NE(entries[0].message.find("not private"), std::string::npos) << entries[0].message;

    ::chmod(bus.commandsDirectory().c_str(), 0700);
    // A symbolic link in place of the file is not followed.
    const auto target = temp.write("elsewhere.json", envelopeAged(0s).encode());
    std::filesystem::remove(bus.pendingFile(kCorvane));
    std::filesystem::create_symlink(target, bus.pendingFile(kCorvane));
    EXPECT_FALSE(bus.consumePendingCommand(kCorvane, std::chrono::system_clock::now(), 25));
    // symlink_status checks the link itself, so this confirms the link is gone rather than its
    // target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(bus.pendingFile(kCorvane))));
    EXPECT_EQ(logger->recentEntries(5, QuorLogLevel::warn).size(), 2u);

    // Only root can chown the file to another uid, so this case runs only under euid 0.
    if (::geteuid() == 0) {
        ASSERT_TRUE(bus.enqueue(envelopeAged(0s)));
        ASSERT_EQ(::chown(bus.pendingFile(kCorvane).c_str(), 65534, 65534), 0);
        EXPECT_FALSE(bus.consumePendingCommand(kCorvane, std::chrono::system_clock::now(), 25));
        EXPECT_EQ(logger->recentEntries(5, QuorLogLevel::warn).size(), 3u);
    }
}

// With no reachable session bus, startListening reports that it is not listening but still runs a
// start-up pass, and that pass delivers the command already waiting. The command is 10 s old,
// which is inside the age limit.
TEST_F(QuorSuiteCommandBusTest, ACommandWaitingAtStartIsTakenAfterTheStartupPassWithoutASessionBus) {
    ASSERT_TRUE(bus.enqueue(envelopeAged(10s)));
    Received received;
    const auto started = std::chrono::steady_clock::now();
    const auto token = bus.startListening(kCorvane, received.handler());
    EXPECT_FALSE(token->isListening());
    ASSERT_TRUE(received.waitFor(1));
    // The 340 ms bound shows the start-up pass is delayed rather than run at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 340ms);
    EXPECT_FALSE(std::filesystem::exists(bus.pendingFile(kCorvane)));
}

// A send with targetPID 1 fails. So does launchIfNeeded, since no desktop entry is installed and
// no bus is reachable. Neither failure leaves a pending file behind.
TEST_F(QuorSuiteCommandBusTest, SendWithAnInvalidPIDOrToAnAbsentTargetFails) {
    EXPECT_FALSE(bus.send(kConnect, kCorvane, kCorvane, {.targetPID = 1}));
    EXPECT_FALSE(bus.send(kConnect, kCorvane, kCorvane, {.payload = "x", .launchIfNeeded = true}));
    EXPECT_FALSE(std::filesystem::exists(bus.pendingFile(kCorvane)));
    EXPECT_FALSE(kCorvane.isRunning());
    EXPECT_FALSE(kCorvane.launch());
}

TEST_F(QuorSuiteCommandBusTest, ExecuteReportsTheFailureRowsInBothLanguages) {
    // PID 0 is rejected before any transport is tried. The result has exit code 2, transport
    // unavailable, stderr in English and a summary in the requested language.
    auto invalid = bus.execute(kConnect, kCorvane, kCorvane, {.targetPID = 0}, {}, 5, QuorLanguage::tr);
    EXPECT_FALSE(invalid.succeeded);
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_EQ(invalid.stderrText, "Invalid target PID.");
    EXPECT_EQ(invalid.transport, QuorSuiteCommandTransport::unavailable());
    EXPECT_EQ(invalid.summary, "Geçersiz hedef süreç kimliği.");
    EXPECT_EQ(QuorSuiteCommandResult::invalidTargetPID(QuorLanguage::en).summary, "Invalid target process ID.");

    // launchIfNeeded with nothing installed gives exit code 1. Here too stderr stays in English
    // while the summary is localized.
    const auto missing = bus.execute(kConnect, kCorvane, kCorvane, {.launchIfNeeded = true}, {}, 5, QuorLanguage::en);
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.stderrText, "Corvane is not installed or unavailable.");
    EXPECT_EQ(missing.summary, "Corvane is not installed.");
    EXPECT_EQ(QuorSuiteCommandResult::notInstalled(kCorvane, QuorLanguage::tr).summary, "Corvane kurulu değil.");

    // The fixed rows, each made in English and in Turkish.
    using Make = std::function<QuorSuiteCommandResult(QuorLanguage)>;
    struct Row {
        Make make;
        bool succeeded;
        int exitCode;
        std::string stderrText, en, tr;
    };
    const std::vector<Row> rows{
        {[](QuorLanguage l) { return QuorSuiteCommandResult::sentSilently(kConnect, kCorvane, l); }, true, 0, "",
         "Sent linkConnectDevice silently to running Corvane.", "Corvane arka plan işlemine sessizce iletildi."},
        {[](QuorLanguage l) { return QuorSuiteCommandResult::silentEnqueueFailed(kCorvane, l); }, false, 1,
         "Failed to enqueue silent IPC command.", "Failed to send command to Corvane.",
         "Corvane uygulamasına komut gönderilemedi."},
        {[](QuorLanguage l) { return QuorSuiteCommandResult::noCLINotRunning(kCorvane, l); }, false, 127,
         "Corvane CLI is unavailable and Corvane is not running.",
         "Corvane CLI not found and app is not running in background.", "Corvane CLI bulunamadı ve arka planda çalışmıyor."},
        {[](QuorLanguage l) {
             return QuorSuiteCommandResult::dispatched(kConnect, kCorvane, QuorSuiteCommandTransport::guiLaunch(), l);
         },
         true, 0, "", "Dispatched linkConnectDevice to Corvane.", "Corvane uygulamasına iletildi."},
        {[](QuorLanguage l) { return QuorSuiteCommandResult::cliMissing(kCorvane, l); }, false, 127,
         "Corvane CLI binary not found.", "Corvane CLI is not installed.", "Corvane CLI aracı kurulu değil."},
    };
    for (const auto& row : rows) {
        const auto result = row.make(QuorLanguage::en);
        EXPECT_EQ(result.succeeded, row.succeeded) << row.en;
        EXPECT_EQ(result.exitCode, row.exitCode) << row.en;
        EXPECT_EQ(result.stderrText, row.stderrText) << row.en;
        EXPECT_EQ(result.stdoutText, "") << row.en;
        EXPECT_EQ(result.summary, row.en);
        EXPECT_EQ(row.make(QuorLanguage::tr).summary, row.tr);
    }
}

// The desktop entry runs a script that writes its arguments to a marker file. execute reports
// guiLaunch and leaves the command pending for the app it started, which peek confirms.
TEST_F(QuorSuiteCommandBusTest, AnInstalledTargetIsLaunchedToReceiveTheCommand) {
    const auto marker = temp.path() / "launched";
    const auto script = temp.write("launch.sh", "#!/bin/sh\necho \"$@\" > " + marker.string() + "\n",
                                   std::filesystem::perms::owner_all);
    installDesktopEntry(script.string() + " --from-entry %U");
    EXPECT_TRUE(kCorvane.isInstalled());
    const auto result =
        bus.execute(kConnect, kCorvane, kCorvane, {.payload = "10.0.0.9:5555", .launchIfNeeded = true}, {}, 5, QuorLanguage::en);
    EXPECT_TRUE(result.succeeded) << result.summary;
    EXPECT_EQ(result.transport, QuorSuiteCommandTransport::guiLaunch());
    const auto waiting = bus.peekPendingCommand(kCorvane, std::chrono::system_clock::now(), 25);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->payload, "10.0.0.9:5555");
    // The launch runs asynchronously, so this polls up to 200 times at 50 ms, 10 s in all.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

class QuorSuiteSessionBusTest : public QuorSuiteCommandBusTest {
protected:
    // The fixture's fake address is cleared first, so PrivateSessionBus records no previous value.
    // sessionBus is destroyed before the base fixture's environment, so the daemon stops and the
    // variable is unset before ScopedEnvironment restores the original.
    QuorSuiteSessionBusTest() {
        environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        sessionBus.emplace();
    }
    // optional delays construction until the constructor body has cleared the variable.
    std::optional<testing::PrivateSessionBus> sessionBus;
};

TEST_F(QuorSuiteSessionBusTest, ACommandNotificationHandsTheLatestCommandToTheListener) {
    ASSERT_TRUE(sessionBus->isUp());
    Received received;
    const auto token = bus.startListening(kCorvane, received.handler());
    ASSERT_TRUE(token->isListening());
    ASSERT_TRUE(token->waitForFirstCall(10s));  // the start-up pass, which found nothing
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s, "first")));
    // Two enqueues and then one notification. The listener gets only "second", because the pending
    // file holds a single command.
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s, "second")));
    ASSERT_TRUE(suitebus::post(QuorSuiteCommandBus::notificationName(kCorvane)));
    ASSERT_TRUE(received.waitFor(1));
    // Another application's notification is not ours: once the listener has
    // answered a ping sent after it, the third command still waits.
    ASSERT_TRUE(bus.enqueue(envelopeAged(0s, "third")));
    ASSERT_TRUE(testing::postThenPing("com.halvenor.suite.command.other", kCorvane.bundleIdentifier()));
    const auto envelopes = received.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].payload, "second");
    EXPECT_TRUE(std::filesystem::exists(bus.pendingFile(kCorvane)));
    // The same way, the listener's own notification takes it.
    ASSERT_TRUE(testing::postThenPing(QuorSuiteCommandBus::notificationName(kCorvane), kCorvane.bundleIdentifier()));
    ASSERT_EQ(received.envelopes().size(), 2u);
    EXPECT_EQ(received.envelopes()[1].payload, "third");
}

TEST_F(QuorSuiteSessionBusTest, SendReachesARunningTargetAndActivatesItForAWindowWhenAsked) {
    ASSERT_TRUE(sessionBus->isUp());
    EXPECT_FALSE(kCorvane.isRunning());
    // FakeRunningApp takes the app's bus name on the private bus, and owning that name is what
    // turns isRunning true.
    testing::FakeRunningApp running("com.halvenor.corvane", "/com/halvenor/corvane");
    ASSERT_TRUE(running.ownsName());
    EXPECT_TRUE(kCorvane.isRunning());
    Received received;
    const auto token = bus.startListening(kCorvane, received.handler());
    EXPECT_TRUE(bus.send(kConnect, kCorvane, kCorvane, {.payload = "192.168.1.20:5555"}));
    ASSERT_TRUE(received.waitFor(1));
    EXPECT_EQ(received.envelopes()[0].payload, "192.168.1.20:5555");
    // A plain send delivers the command silently and does not call Activate.
    EXPECT_EQ(running.activations(), 0);

    // bringToFront still goes over liveDaemonSilentIPC, and it also calls Activate once on the
    // running app.
    const auto result = bus.execute(kConnect, kCorvane, kCorvane, {.payload = "b", .bringToFront = true}, {}, 5,
                                    QuorLanguage::en);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.transport, QuorSuiteCommandTransport::liveDaemonSilentIPC());
    EXPECT_EQ(result.summary, "Dispatched linkConnectDevice to Corvane.");
    ASSERT_TRUE(received.waitFor(2));
    // The activation count is read only after the second envelope has arrived.
    EXPECT_EQ(running.activations(), 1);
}

// While a listener's token lives, the app counts as running, so launch succeeds without starting
// the desktop entry. Once the token is destroyed, launch starts the entry.
TEST_F(QuorSuiteSessionBusTest, AListeningApplicationCountsAsRunningAndIsNotStartedAgain) {
    ASSERT_TRUE(sessionBus->isUp());
    // Each start of the desktop entry leaves a file of its own.
    const auto starts = temp.path() / "starts";
    std::filesystem::create_directories(starts);
    // $$ is the shell's process ID, so each start touches a file of its own, and the file count
    // equals the number of starts.
    installDesktopEntry(temp.write("launch.sh", "#!/bin/sh\ntouch " + (starts / "start.").string() + "$$\n",
                                   std::filesystem::perms::owner_all).string());
    const auto startCount = [&] {
        return std::distance(std::filesystem::directory_iterator(starts), std::filesystem::directory_iterator());
    };
    {
        Received received;
        const auto token = bus.startListening(kCorvane, received.handler());
        EXPECT_TRUE(kCorvane.isRunning());
        EXPECT_TRUE(kCorvane.launch());
        const auto result = bus.execute(kConnect, kCorvane, kCorvane, {.payload = "c", .bringToFront = true}, {}, 5,
                                        QuorLanguage::en);
        EXPECT_EQ(result.transport, QuorSuiteCommandTransport::liveDaemonSilentIPC());
        ASSERT_TRUE(received.waitFor(1));
    }
    EXPECT_FALSE(kCorvane.isRunning());
    // Once nobody listens, launching starts the entry, and it is its only start.
    EXPECT_TRUE(kCorvane.launch());
    // Waits up to 10 s for the asynchronous start before counting. A count of exactly 1 shows that
    // the start inside the scope never happened.
    for (int i = 0; i < 200 && startCount() == 0; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(startCount(), 1);
}

// postDataChanged sends the app's datachanged notification, and the observer's counter records
// exactly one call for it.
TEST_F(QuorSuiteSessionBusTest, DataChangedNotificationsReachTheirObserver) {
    ASSERT_TRUE(sessionBus->isUp());
    testing::CallCounter counter;
    const auto token = bus.observeDataChanged(kCorvane, counter.handler());
    QuorSuiteCLIBridge::postDataChanged(kCorvane);
    EXPECT_TRUE(counter.waitFor(1));
    EXPECT_EQ(counter.calls(), 1);
}

}  // namespace
}  // namespace corvane
