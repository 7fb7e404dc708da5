/*
 * Tests LinkServeState and LinkSettingsFields. LinkServeState is checked for how it resolves
 * settings from the store and run overrides, records histories, publishes its live tile, reports
 * damaged files and passes queued commands to a callback; LinkSettingsFields for how it lists and
 * validates settings. The fixture gives every test its own temporary store, telemetry bus and
 * command bus. Each test builds one or more fresh states over that same store, so what one
 * instance wrote is visible to the next one and to direct store loads.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/store/LinkServeState.hpp"
#include "core/store/LinkSettingsFields.hpp"
#include "kit/TempDir.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// The members are built in declaration order, and every later member uses temp.path(). temp must
// therefore stay the first member, or the others would read the path of a folder that does not
// exist yet.
class LinkServeStateTest : public ::testing::Test {
protected:
    // The variable is set in the constructor body, after the buses are built but before any test
    // calls makeState. Every LinkServeState in a test therefore sees the dead address.
    LinkServeStateTest() {
        // Signals and the bus name stay off the desktop's own session bus.
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "no-bus").string());
    }

    TempDir temp;
    testing::ScopedEnvironment environment;
    std::shared_ptr<QuorAppLogger> logger =
        std::make_shared<QuorAppLogger>("CorvaneServeTests", temp.path() / "logs", 1 << 20, 1, nullptr);
    // The store has its own subfolder, while the telemetry bus and the command bus share
    // temp/suite.
    LinkStore store{temp.path() / "store", logger};
    QuorSuiteTelemetryBus telemetry{temp.path() / "suite"};
    QuorSuiteCommandBus commands{temp.path() / "suite", logger};

    // Each call builds a new state over the same store and buses. A test can drop one instance and
    // check what the next instance reads back.
    std::unique_ptr<LinkServeState> makeState() {
        return std::make_unique<LinkServeState>(store, telemetry, commands);
    }
    // Reads the tiles that are live at the current time. The helper passes 60 as its second
    // argument.
    std::vector<QuorLiveActivityTile> tiles() const {
        return telemetry.readLiveTiles(std::chrono::system_clock::now(), 60);
    }
};

// With an empty store and no overrides, the first state must generate a PIN and token and store
// them. The second state must then read the same values back instead of generating new ones; the
// port is the default 54420.
TEST_F(LinkServeStateTest, AFirstStartWritesItsCredentialsSoTheNextStartKeepsThem) {
    const auto first = makeState()->resolveSettings({});
    ASSERT_TRUE(store.loadStoredSettings());
    const auto second = makeState()->resolveSettings({});
    EXPECT_EQ(second.pairingPIN, first.pairingPIN);
    EXPECT_EQ(second.sessionToken, first.sessionToken);
    EXPECT_EQ(second.serverPort, 54420);
}

// save is left out of the designated initializer, so it keeps its default. The first override run
// is expected to leave the stored settings untouched.
TEST_F(LinkServeStateTest, OverridesApplyToTheRunAndAreWrittenOnlyWhenSaved) {
    const auto stored = makeState()->resolveSettings({});
    const LinkServeOverrides overrides{.port = 61000, .pairingPIN = "123456", .sessionToken = "tok-abcdefgh",
                                       .downloadDirectory = "/tmp/in", .requireAuthentication = false};
    const auto run = makeState()->resolveSettings(overrides);
    EXPECT_EQ(run.serverPort, 61000);
    EXPECT_EQ(run.pairingPIN, "123456");
    EXPECT_EQ(run.sessionToken, "tok-abcdefgh");
    EXPECT_EQ(run.downloadDirectory, "/tmp/in");
    EXPECT_FALSE(run.requireAuthentication);
    // The stored settings still equal the snapshot taken before the override run, so an unsaved
    // override is never written.
    EXPECT_EQ(store.loadStoredSettings(), stored);

    auto saving = overrides;
    saving.save = true;
    // With save set, the same overrides give the same settings, and those settings are now what
    // the store holds.
    EXPECT_EQ(makeState()->resolveSettings(saving), run);
    EXPECT_EQ(store.loadStoredSettings(), run);
}

// The records are stored newest first: after T0, T1 and T2 are recorded, T2 loads at index 0.
TEST_F(LinkServeStateTest, ReceivedRecordsGoToTheFrontOfTheirHistories) {
    auto state = makeState();
    // The time is cut to whole seconds, so the records loaded back compare equal to the ones
    // recorded.
    const TimePoint when = isodate::wholeSeconds(std::chrono::system_clock::now());
    for (int i = 0; i < 3; ++i) {
        state->recordNotification(MirroredNotification(Uuid::random(), "App", "T" + std::to_string(i), "B", "Pixel", when));
    }
    const ClipboardSyncEntry entry(Uuid::random(), "hello", "Pixel", ClipboardDirection::phoneToMac, std::string(64, 'b'), when);
    state->recordClipboard(entry);
    const LinkFileTransferRecord transfer(Uuid::random(), "a.txt", "/tmp/a.txt", 3, "Pixel", TransferDirection::phoneToMac,
                                          std::nullopt, false, when);
    state->recordTransfer(transfer);
    // flush writes the pending records so the direct store loads below can see them.
    state->flush();
    const auto notifications = store.loadNotifications();
    ASSERT_EQ(notifications.size(), 3u);
    EXPECT_EQ(notifications[0].title, "T2");
    EXPECT_EQ(store.loadClipboardHistory(), std::vector<ClipboardSyncEntry>{entry});
    EXPECT_EQ(store.loadTransfers(), std::vector<LinkFileTransferRecord>{transfer});
}

// The state lives in the inner block, so its destruction is what the last two checks observe.
TEST_F(LinkServeStateTest, TheTileFollowsTheStateAndIsClearedAtTheEnd) {
    {
        auto state = makeState();
        EXPECT_TRUE(tiles().empty());
        // With the server running and no peers, the tile shows the pairing prompt.
        state->setServerRunning(true);
        auto current = tiles();
        ASSERT_EQ(current.size(), 1u);
        EXPECT_EQ(current[0].primaryMetric, "Ready to Pair");
        EXPECT_EQ(current[0].secondaryMetric, "QR Bridge Online");

        const TimePoint when = isodate::wholeSeconds(std::chrono::system_clock::now());
        const CompanionPeer peer("pixel@192.168.1.5", "Pixel", "Android", "192.168.1.5", when);
        state->recordPeer(peer);
        // The same peer is recorded twice, but it counts once and gives "1 Paired".
        state->recordPeer(peer);
        EXPECT_EQ(state->companionPeerCount(), 1);
        EXPECT_EQ(tiles().at(0).primaryMetric, "1 Paired");
        state->flush();
        const auto devices = store.loadPairedDevices();
        ASSERT_EQ(devices.size(), 1u);
        // The stored paired-device id is the peer id with a "lan:" prefix.
        EXPECT_EQ(devices[0], PairedDeviceRecord("lan:pixel@192.168.1.5", "Pixel", "Android", "192.168.1.5", when));

        // Streaming replaces the paired text with the display text and raises the tile priority to
        // 75.
        state->setDisplayStreaming(true);
        EXPECT_EQ(tiles().at(0).primaryMetric, "Wireless Display");
        EXPECT_EQ(tiles().at(0).priority, 75);
    }
    // Once the state is destroyed, no tile is live and its tile file is gone.
    EXPECT_TRUE(tiles().empty());
    EXPECT_FALSE(std::filesystem::exists(telemetry.tileFile(QuorSuiteApp::corvane())));
}

// Histories are read once; a bad file is reported, and what is recorded is written at the end at the latest.
TEST_F(LinkServeStateTest, HistoriesLoadOnceReportProblemsAndAreWrittenByTheEnd) {
    // A half-written transfers.json exists before the state is built, so the report is already
    // pending at construction.
    testing::writeFile(temp.path() / "store" / "transfers.json", "[{\"half\": ");
    const TimePoint when = isodate::wholeSeconds(std::chrono::system_clock::now());
    {
        auto state = makeState();
        const auto reports = state->takeLoadReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].fileName(), "transfers.json");
        for (int i = 0; i < 3; ++i) {
            // Each text is 100 KiB (102400 bytes) of 'a', 'b' or 'c'. There is no flush:
            // destroying the state is the latest point at which they are written.
            state->recordClipboard(ClipboardSyncEntry(Uuid::random(), std::string(100 << 10, 'a' + i), "Pixel",
                                                      ClipboardDirection::phoneToMac, std::string(64, 'b'), when));
        }
    }
    const auto entries = store.loadClipboardHistory();
    ASSERT_EQ(entries.size(), 3u);
    // 'c' was recorded last, so it sits in front. Its text is cut to the store limit, while
    // fullTextBytes keeps the original 102400.
    EXPECT_EQ(entries[0].text, std::string(LinkStore::maxClipboardTextBytes, 'c'));
    EXPECT_EQ(entries[0].fullTextBytes, 100 << 10);
    // A new state over the same store finds nothing to report.
    EXPECT_TRUE(makeState()->takeLoadReports().empty());
}

// The envelope is queued before startListening, so it must arrive through the start-up pass. The
// callback appends under the mutex and wakes the waiter, which gives up after 5 s.
TEST_F(LinkServeStateTest, ConnectCommandsReachTheCallback) {
    auto state = makeState();
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> payloads;
    // Written before listening: taken by the start-up pass, with or without a session bus.
    ASSERT_TRUE(commands.enqueue(QuorSuiteCommandEnvelope::make(QuorSuiteCommandKind::linkConnectDevice(),
                                                                QuorSuiteApp::corvane(), QuorSuiteApp::corvane(),
                                                                std::nullopt, std::nullopt, "192.168.1.20:5555")));
    state->startListening([&](const QuorSuiteCommandEnvelope& envelope) {
        std::lock_guard lock(mutex);
        // An envelope without a payload would show up as an empty string.
        payloads.push_back(envelope.payload.value_or(""));
        arrived.notify_all();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 5s, [&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads, std::vector<std::string>{"192.168.1.20:5555"});
}

// describe lists the 16 members in a fixed order, and each value is rendered as text. Indices 3
// and 4 are flagged as secrets.
TEST(LinkSettingsFieldsTest, DescribesEveryMemberAndMarksTheSecrets) {
    auto settings = LinkSettings::defaults("123456", "abcdefabcdefabcdefabcdef");
    const auto fields = LinkSettingsFields::describe(settings);
    ASSERT_EQ(fields.size(), 16u);
    EXPECT_EQ(fields[0].key, "serverPort");
    EXPECT_EQ(fields[0].value, "54420");
    EXPECT_EQ(fields[3].key, "pairingPIN");
    EXPECT_TRUE(fields[3].isSecret);
    EXPECT_TRUE(fields[4].isSecret);
    EXPECT_EQ(fields[8].value, "none");
    EXPECT_EQ(fields[10].value, "0.72");
}

// Each case starts from a copy of the defaults. A valid value must be accepted and then described
// back as exactly the same text, so "000123" keeps its leading zeros. An invalid value must throw
// LinkSettingsFieldError and leave the copy equal to base.
TEST(LinkSettingsFieldsTest, SetsValidValuesAndRejectsTheRestUnchanged) {
    const auto base = LinkSettings::defaults("123456", "abcdefabcdefabcdefabcdef");
    struct Case {
        std::string key, value;
        bool valid;
    };
    const std::vector<Case> cases{
        {"serverPort", "61000", true},        {"serverPort", "0", false},          {"serverPort", "65536", false},
        {"serverPort", " 80", false},         {"autoStartServer", "false", true},  {"autoStartServer", "no", false},
        {"pairingPIN", "000123", true},       {"pairingPIN", "12345", false},      {"pairingPIN", "12345a", false},
        {"sessionToken", "abc-DEF_1.2~", true}, {"sessionToken", "short", false},  {"sessionToken", "has space in", false},
        {"downloadDirectory", "/srv/in", true}, {"downloadDirectory", "in", false},
        {"defaultScrcpyPreset", "balanced", true}, {"defaultScrcpyPreset", "Balanced", false},
        {"displayConfig.selectedDisplayID", "3", true}, {"displayConfig.selectedDisplayID", "none", true},
        {"displayConfig.selectedDisplayID", "-1", false}, {"displayConfig.targetFPS", "60", true},
        {"displayConfig.targetFPS", "24", false}, {"displayConfig.jpegQuality", "0.5", true},
        {"displayConfig.jpegQuality", "0,5", false}, {"displayConfig.jpegQuality", "0.96", false},
        {"displayConfig.maxWidth", "2560", true}, {"displayConfig.maxWidth", "4000", false},
        {"displayConfig.showCursor", "false", true}, {"hideDockIcon", "true", true},
    };
    for (const auto& c : cases) {
        auto settings = base;
        if (c.valid) {
            EXPECT_NO_THROW(LinkSettingsFields::set(settings, c.key, c.value)) << c.key << "=" << c.value;
            for (const auto& field : LinkSettingsFields::describe(settings)) {
                if (field.key == c.key) {
                    EXPECT_EQ(field.value, c.value);
                }
            }
        } else {
            EXPECT_THROW(LinkSettingsFields::set(settings, c.key, c.value), LinkSettingsFieldError) << c.key << "=" << c.value;
            EXPECT_EQ(settings, base) << c.key;
        }
    }
    // The same rejection gives a localized message naming the key and the allowed values in
    // English and Turkish.
    auto settings = base;
    try {
        LinkSettingsFields::set(settings, "displayConfig.targetFPS", "24");
        FAIL();
    } catch (const LinkSettingsFieldError& error) {
        EXPECT_EQ(error.errorDescription(QuorLanguage::en), "Invalid value for displayConfig.targetFPS: expected 15, 30 or 60.");
        EXPECT_EQ(error.errorDescription(QuorLanguage::tr),
                  "displayConfig.targetFPS için geçersiz değer: beklenen 15, 30 veya 60.");
    }
    // An unknown key has its own error kind, and its message lists the known keys starting with
    // serverPort.
    try {
        LinkSettingsFields::set(settings, "colour", "red");
        FAIL();
    } catch (const LinkSettingsFieldError& error) {
        EXPECT_EQ(error.kind(), LinkSettingsFieldError::Kind::unknownKey);
        EXPECT_TRUE(error.errorDescription(QuorLanguage::en).starts_with("Unknown setting \"colour\". Settings: serverPort, "));
    }
}

}  // namespace
}  // namespace corvane
