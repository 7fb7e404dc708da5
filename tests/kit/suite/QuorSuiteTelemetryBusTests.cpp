/*
 * Tests the bus that stores one live-activity tile per app as a JSON file in a tiles folder and
 * reads back the fresh tiles of live processes. The fixture roots each bus in a fresh temporary
 * folder and truncates `now` to whole seconds, so a tile survives an encode/decode round trip and
 * compares equal. Files from other publishers are simulated by writing encoded tiles straight into
 * the folder. The last tests check that the update notice is posted only when asked, and that it
 * reaches an observer over a private session bus.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/suite/PrivateSessionBus.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Tone = QuorLiveActivityTile::Tone;

// Every field is fixed except priority, timestamp, progress and pid. The default pid is the test
// process itself, so readers treat the tile as coming from a live publisher.
QuorLiveActivityTile tile(std::int64_t priority, TimePoint when, std::optional<double> progress = std::nullopt,
                          std::int32_t pid = ::getpid()) {
    return QuorLiveActivityTile(QuorSuiteApp::corvane(), when, pid, "Corvane Phone Bridge", "Corvane Telefon Köprüsü",
                                "Ready to Pair", "QR Bridge Online", progress, std::nullopt, Tone::neutral, priority);
}

// The pid of a process that has exited and been reaped.
pid_t exitedPid() {
    // The child leaves at once and `waitpid` reaps it, so the returned pid no longer refers to a
    // running process when the liveness checks use it.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class QuorSuiteTelemetryBusTest : public ::testing::Test {
protected:
    testing::TempDir temp;
    QuorSuiteTelemetryBus bus{temp.path()};
    // Truncating to whole seconds lets `decode(encode(t))` equal `t`, which the first test
    // compares.
    TimePoint now = isodate::wholeSeconds(std::chrono::system_clock::now());

    // Writes a tile under its own file name, as another publisher's file would lie there.
    void writeTile(const std::string& fileName, const QuorLiveActivityTile& t) {
        testing::writeFile(bus.tilesDirectory() / fileName, t.encode());
    }
};

TEST_F(QuorSuiteTelemetryBusTest, ProgressIsClampedAndAnAbsentOneIsLeftOutOfTheFile) {
    // Clamping into [0, 1]: 1.7 becomes 1.0, -0.2 becomes 0.0, and NaN also becomes 0.0 rather
    // than passing through.
    EXPECT_EQ(tile(55, now, 1.7).progress, 1.0);
    EXPECT_EQ(tile(55, now, -0.2).progress, 0.0);
    EXPECT_EQ(tile(55, now, std::nan("")).progress, 0.0);
    EXPECT_EQ(tile(55, now, 0.87).progress, 0.87);
    EXPECT_EQ(tile(55, now).symbolName, "iphone.and.arrow.forward");
    bus.publishLiveTile(tile(55, now), false);
    // The file name comes from the app, here corvane.json. `value_or("")` turns a missing file
    // into failed checks below instead of an exception.
    const auto text = files::readAll(bus.tilesDirectory() / "corvane.json").value_or("");
    EXPECT_EQ(text.find("progress"), std::string::npos) << text;
    // The key order is fixed: app and timestamp open the object, and symbolName, tone and priority
    // close it.
    EXPECT_TRUE(text.starts_with(R"({"app":"Corvane","timestamp":")")) << text;
    EXPECT_NE(text.find(R"("symbolName":"iphone.and.arrow.forward","tone":"neutral","priority":55})"), std::string::npos)
        << text;
    EXPECT_EQ(QuorLiveActivityTile::decode(text), tile(55, now));
}

TEST_F(QuorSuiteTelemetryBusTest, DecodingRejectsWhatIsNotATile) {
    const std::string valid = tile(55, now, 0.5).encode();
    auto replaced = [&](std::string from, std::string to) {
        std::string text = valid;
        // `from` must occur in `valid`. Otherwise `find` returns npos and `replace` throws
        // out_of_range.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::vector<std::pair<std::string, std::string>> cases{
        {"unknown tone", replaced("\"neutral\"", "\"loud\"")},
        {"unknown app", replaced("\"Corvane\"", "\"Nobody\"")},
        {"bad date", replaced(isodate::format(now), "yesterday")},
        {"pid as text", replaced("\"senderPID\":", "\"senderPID\":\"1\",\"x\":")},
        {"progress as text", replaced("0.5", "\"half\"")},
        {"missing title", replaced("\"titleEN\":\"Corvane Phone Bridge\",", "")},
        {"huge", replaced("Ready to Pair", std::string(20'000, 'x'))},
        {"not an object", "[]"},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(QuorLiveActivityTile::decode(text)) << name;
    // A numeric progress out of range is clamped, not refused: 7 decodes as 1.0.
    EXPECT_EQ(QuorLiveActivityTile::decode(replaced("0.5", "7"))->progress, 1.0);
}

// Only a, b and c survive. "stale" is 300 s old against a 60 s limit, "exited" and "zero" name no
// live process, notes.txt has the wrong extension, the dot file is skipped and "garbage" fails to
// decode. c.JSON shows the extension match ignores case.
TEST_F(QuorSuiteTelemetryBusTest, ReadingKeepsFreshTilesOfLiveProcessesBestFirst) {
    writeTile("a.json", tile(55, now - 5s));
    writeTile("b.json", tile(75, now - 20s));
    writeTile("c.JSON", tile(75, now - 10s));
    writeTile("stale.json", tile(99, now - 300s));
    writeTile("exited.json", tile(99, now, std::nullopt, exitedPid()));
    writeTile("zero.json", tile(99, now, std::nullopt, 0));
    writeTile("notes.txt", tile(99, now));
    writeTile(".hidden.json", tile(99, now));
    testing::writeFile(bus.tilesDirectory() / "garbage.json", "{");
    const auto tiles = bus.readLiveTiles(now, 60);
    ASSERT_EQ(tiles.size(), 3u);
    // Tiles are ordered by priority, highest first, then newest first: c (75, -10 s), b (75, -20
    // s), a (55).
    EXPECT_EQ(tiles[0].timestamp, now - 10s);
    EXPECT_EQ(tiles[1].timestamp, now - 20s);
    EXPECT_EQ(tiles[2].priority, 55);
    // Reading skips stale files but leaves them on disk.
    EXPECT_TRUE(std::filesystem::exists(bus.tilesDirectory() / "stale.json"));
}

TEST_F(QuorSuiteTelemetryBusTest, AProcessOfAnotherUserCountsAsAlive) {
    EXPECT_TRUE(QuorSuiteTelemetryBus::isProcessAlive(1));
    EXPECT_TRUE(QuorSuiteTelemetryBus::isProcessAlive(::getpid()));
    EXPECT_FALSE(QuorSuiteTelemetryBus::isProcessAlive(exitedPid()));
    // A negative pid is never reported as alive.
    EXPECT_FALSE(QuorSuiteTelemetryBus::isProcessAlive(-1));
}

TEST_F(QuorSuiteTelemetryBusTest, ClearingRemovesOnlyThePublishersFileAndAMissingFolderReadsEmpty) {
    // The tiles folder has not been created yet, and reading it gives an empty list rather than an
    // error.
    EXPECT_TRUE(bus.readLiveTiles(now, 60).empty());
    bus.publishLiveTile(tile(55, now), false);
    writeTile("other.json", tile(55, now));
    bus.clearLiveTile(QuorSuiteApp::corvane());
    // A second clear finds no file and must do nothing harmful.
    bus.clearLiveTile(QuorSuiteApp::corvane());
    EXPECT_FALSE(std::filesystem::exists(bus.tileFile(QuorSuiteApp::corvane())));
    // Only the publisher's own file is removed, so other.json is still read.
    EXPECT_EQ(bus.readLiveTiles(now, 60).size(), 1u);
}

TEST_F(QuorSuiteTelemetryBusTest, PublishingPostsTheUpdateOnlyWhenAskedEvenAfterAFailedWrite) {
    std::vector<std::string> posted;
    const auto record = [&](std::string_view name) {
        posted.emplace_back(name);
        return true;
    };
    // This constructor takes a poster in place of the session bus. The recorder reports success
    // and keeps each posted notice name.
    const QuorSuiteTelemetryBus recorded(temp.path(), record);
    recorded.publishLiveTile(tile(55, now), false);
    EXPECT_TRUE(posted.empty());
    recorded.publishLiveTile(tile(56, now), true);
    EXPECT_EQ(posted, (std::vector<std::string>{"com.halvenor.suite.telemetryUpdated"}));
    EXPECT_EQ(recorded.readLiveTiles(now, 60).at(0).priority, 56);
    // A folder that cannot be made: the tile is lost, the update still goes out.
    const QuorSuiteTelemetryBus blocked(temp.write("a-file", "x"), record);
    blocked.publishLiveTile(tile(57, now), true);
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_TRUE(blocked.readLiveTiles(now, 60).empty());
}

TEST_F(QuorSuiteTelemetryBusTest, AnUpdateReachesItsObserverOverTheSessionBus) {
    testing::ScopedEnvironment environment;
    // The session address is removed for this test and restored by ScopedEnvironment when the test
    // ends.
    environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    testing::PrivateSessionBus sessionBus;
    ASSERT_TRUE(sessionBus.isUp());
    testing::CallCounter updates;
    const auto token = bus.observeTelemetryUpdates(updates.handler());
    ASSERT_TRUE(token->isListening());
    bus.publishLiveTile(tile(56, now), true);
    // The handler runs on the observer's thread, so the test waits up to ten seconds for it, then
    // checks it ran exactly once.
    EXPECT_TRUE(updates.waitFor(1));
    EXPECT_EQ(updates.calls(), 1);
    EXPECT_EQ(bus.readLiveTiles(now, 60).at(0).priority, 56);
}

}  // namespace
}  // namespace corvane
