/*
 * Runs the command-line program's tiles and suite send subcommands against a temporary data
 * folder. The fixture points the session bus address at a socket path that does not exist, and the
 * system data folders at an empty temp folder. No real bus or installed app is reached unless a
 * test sets up its own. Tiles are published through the telemetry bus into the suite folder the
 * program reads, and a command bus listener receives the commands that are sent.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cli/CorvaneCommand.hpp"
#include "kit/TempDir.hpp"
#include "kit/suite/PrivateSessionBus.hpp"
#include "kit/suite/QuorSuiteCommandBus.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::runCorvane;

// Both variables are set in the constructor body, after the members exist. temp is declared first
// because the paths below are built from it.
class SuiteCommandTest : public ::testing::Test {
protected:
    SuiteCommandTest() {
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "no-bus").string());
        environment.set("XDG_DATA_DIRS", (temp.path() / "system").string());
    }

    testing::TempDir temp;
    testing::ScopedEnvironment environment;
    std::filesystem::path data = temp.path() / "data";
    std::filesystem::path suiteBase = data / "Halvenor" / "SuiteTelemetry";

    // The program's result is repacked so tests can read stdout and stderr as fields. Success is
    // exit code 0, and the last two fields stay empty.
    QuorSuiteCommandResult send(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"suite", "send"});
        const auto result = runCorvane(data, arguments);
        return {result.exitCode == 0, result.exitCode, result.stdoutString(), result.stderrString(), {}, {}};
    }
};

TEST_F(SuiteCommandTest, TilesShowsFreshTilesOfLiveProcesses) {
    EXPECT_EQ(runCorvane(data, {"tiles"}).stdoutString(), "No live tiles.\n");
    const QuorSuiteTelemetryBus bus(suiteBase);
    const auto now = std::chrono::system_clock::now();
    // The tile carries this test's own process ID, so its publisher counts as alive. The 0.5
    // progress prints as 50%.
    bus.publishLiveTile(QuorLiveActivityTile(QuorSuiteApp::corvane(), now, ::getpid(), "Corvane Phone Bridge",
                                             "Corvane Telefon Köprüsü", "Ready to Pair", "QR Bridge Online", 0.5,
                                             std::nullopt, QuorLiveActivityTile::Tone::neutral, 55),
                        false);
    const auto listed = runCorvane(data, {"tiles"});
    EXPECT_EQ(listed.exitCode, 0) << listed.stderrString();
    EXPECT_EQ(listed.stdoutString(), "Corvane  Corvane Phone Bridge  Ready to Pair \u00B7 QR Bridge Online  50%  (neutral, "
                                     "priority 55, pid " + std::to_string(::getpid()) + ", " + isodate::format(now) + ")\n");
    const auto json = nlohmann::json::parse(runCorvane(data, {"tiles", "--json"}).stdoutString());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["primaryMetric"], "Ready to Pair");
    // The JSON object must list app as its first key.
    EXPECT_EQ(json[0].begin().key(), "app");

    // A publisher that has ended is not shown.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    bus.publishLiveTile(QuorLiveActivityTile(QuorSuiteApp::corvane(), now, child, "a", "b", "Gone", std::nullopt,
                                             std::nullopt, std::nullopt, QuorLiveActivityTile::Tone::neutral, 55),
                        false);
    EXPECT_EQ(runCorvane(data, {"tiles"}).stdoutString(), "No live tiles.\n");
}

TEST_F(SuiteCommandTest, SendRejectsUnknownNamesAndReportsAnAbsentTarget) {
    const auto kind = send({"formatDisk", "--to", "Corvane"});
    EXPECT_EQ(kind.exitCode, 2);
    // Unknown names exit 2 and list the known ones.
    EXPECT_EQ(kind.stderrText, "corvane: unknown command kind \"formatDisk\" (known: linkConnectDevice)\n");
    const auto app = send({"linkConnectDevice", "--to", "Nobody"});
    EXPECT_EQ(app.exitCode, 2);
    EXPECT_EQ(app.stderrText, "corvane: unknown suite application \"Nobody\" (known: Corvane)\n");
    const auto absent = send({"linkConnectDevice", "--to", "Corvane", "--payload", "x"});
    EXPECT_EQ(absent.exitCode, 1);
    // A well-formed request to an app not found under XDG_DATA_DIRS exits 1, a failure rather than
    // a usage error.
    EXPECT_EQ(absent.stderrText, "corvane: Corvane is not installed.\n");
    const auto pid = send({"linkConnectDevice", "--to", "Corvane", "--target-pid", "1"});
    EXPECT_EQ(pid.exitCode, 2);
    // A target process ID of 1 is refused with exit 2.
    EXPECT_EQ(pid.stderrText, "corvane: Invalid target process ID.\n");
}

TEST_F(SuiteCommandTest, SendReachesAListeningCorvane) {
    // The address set by the fixture is removed before the private bus starts.
    environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    testing::PrivateSessionBus sessionBus;
    ASSERT_TRUE(sessionBus.isUp());
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<QuorSuiteCommandEnvelope> received;
    const QuorSuiteCommandBus bus(suiteBase, testing::scratchLogger(temp.path() / "logs"));
    // The callback stores the envelope under the mutex and wakes the test waiting below.
    const auto token = bus.startListening(QuorSuiteApp::corvane(), [&](const QuorSuiteCommandEnvelope& envelope) {
        std::lock_guard lock(mutex);
        received = envelope;
        arrived.notify_all();
    });
    ASSERT_TRUE(token->waitForFirstCall(10s));  // the start-up pass, which found nothing
    const auto result = send({"linkConnectDevice", "--to", "Corvane", "--payload", "192.168.1.20:5555"});
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_EQ(result.stdoutText, "Dispatched linkConnectDevice to Corvane.\n");
    std::unique_lock lock(mutex);
    // The predicate guards against spurious wake-ups, and the wait gives up after five seconds.
    ASSERT_TRUE(arrived.wait_for(lock, 5s, [&] { return received.has_value(); }));
    EXPECT_EQ(received->payload, "192.168.1.20:5555");
    // The sender is recorded as this app itself.
    EXPECT_EQ(received->sourceApp, QuorSuiteApp::corvane());
}

}  // namespace
}  // namespace corvane
