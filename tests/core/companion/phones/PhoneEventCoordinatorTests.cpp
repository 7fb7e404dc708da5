/*
 * Exercises PhoneEventCoordinator against a real LinkStore and suite telemetry bus in a temporary
 * directory, with a listener that records every report. The coordinator reads time only through
 * the clock lambda given in make(), so tests move the fixture's now to age phones, sightings and
 * tiles. The tests cover phone expiry and the active cap, when a sighting is stored, and the
 * capped histories in memory and on disk. They also cover inbox edits, the live tile's rewrite
 * rules, loading, writing at destruction, and the server callbacks. Tests call flush() before
 * reading the store back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/companion/phones/PhoneEventCoordinator.hpp"
#include "kit/TempDir.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Keeps every report, in order.
struct RecordingListener : PhoneEventListener {
    // Counts listChanged calls per list, so a test can compare the count before and after a step.
    std::map<PhoneEventList, int> changes;
    // Holds one line per arrival, clipboard, notification or file, prefixed by its kind, in call
    // order.
    std::vector<std::string> received;

    void listChanged(PhoneEventList list) override { ++changes[list]; }
    void phoneArrived(const CompanionPeer& peer) override { received.push_back("phone " + peer.id); }
    void clipboardReceived(const ClipboardSyncEntry& entry) override { received.push_back("clipboard " + entry.text); }
    void notificationReceived(const MirroredNotification& n) override { received.push_back("notification " + n.title); }
    void fileReceived(const LinkFileTransferRecord& record) override { received.push_back("file " + record.fileName); }
};

class PhoneEventCoordinatorTest : public ::testing::Test {
protected:
    PhoneEventCoordinatorTest() {
        // The tile's change signal stays off the desktop's own session bus.
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "no-bus").string());
    }

    // Declared first so that the directory exists before the logger, store and telemetry built
    // under it, and is destroyed after them.
    TempDir temp;
    testing::ScopedEnvironment environment;
    std::shared_ptr<QuorAppLogger> logger =
        std::make_shared<QuorAppLogger>("CorvanePhoneTests", temp.path() / "logs", 1 << 20, 1, nullptr);
    LinkStore store{temp.path() / "store", logger};
    QuorSuiteTelemetryBus telemetry{temp.path() / "suite"};
    RecordingListener listener;
    // The coordinator's clock. It starts on a whole second and only the test moves it.
    TimePoint now = isodate::wholeSeconds(std::chrono::system_clock::now());

    std::unique_ptr<PhoneEventCoordinator> make() {
        // Each call builds a fresh coordinator over the same store and telemetry, which is how
        // tests check what a new one loads.
        return std::make_unique<PhoneEventCoordinator>(store, telemetry, listener, [this] { return now; });
    }
    CompanionPeer phone(const std::string& name, const std::string& address) const {
        return CompanionPeer(name + "@" + address, name, "Android", address, now);
    }
    std::string tileMetric() const {
        // Looks back 3600 from the real clock, not from now, and returns the first live tile's
        // metric, or "" when there is none.
        const auto tiles = telemetry.readLiveTiles(std::chrono::system_clock::now(), 3600);
        return tiles.empty() ? "" : tiles[0].primaryMetric;
    }
};

TEST_F(PhoneEventCoordinatorTest, APhoneIsForgottenMoreThanTenMinutesAfterItsLastRequestAndArrivesAnewAfter) {
    auto phones = make();
    // With the server running and no phone, the tile reads "Ready to Pair".
    phones->setServerRunning(true);
    EXPECT_EQ(tileMetric(), "Ready to Pair");

    phones->phoneSeen(phone("pixel", "10.0.0.7"));
    now += 9min;
    // A second sighting nine minutes later keeps the phone alive but is not a new arrival.
    phones->phoneSeen(phone("pixel", "10.0.0.7"));
    EXPECT_EQ(listener.received, std::vector<std::string>{"phone pixel@10.0.0.7"});
    EXPECT_EQ(tileMetric(), "1 Paired");

    // Now sits exactly phoneLifetime after the last sighting, and the phone is still active. One
    // second more and it is not.
    now += PhoneEventCoordinator::phoneLifetime;
    ASSERT_EQ(phones->activePhones().size(), 1u);
    now += 1s;
    // Not active any more, even before a refresh forgets it.
    EXPECT_TRUE(phones->activePhones().empty());
    const int changes = listener.changes[PhoneEventList::activePhones];
    // refresh forgets the expired phone and reports exactly one activePhones change.
    phones->refresh();
    EXPECT_EQ(listener.changes[PhoneEventList::activePhones], changes + 1);
    EXPECT_EQ(tileMetric(), "Ready to Pair");

    // Seen again after being forgotten, the phone arrives anew as a second report.
    phones->phoneSeen(phone("pixel", "10.0.0.7"));
    EXPECT_EQ(listener.received.size(), 2u);
    EXPECT_EQ(tileMetric(), "1 Paired");
}

TEST_F(PhoneEventCoordinatorTest, AtMostFiftyPhonesAreActiveTheOneSeenLongestAgoLeavesFirst) {
    auto phones = make();
    // Seen 11 minutes ago, this phone is past the ten-minute lifetime named by the earlier test.
    phones->phoneSeen(CompanionPeer("old@10.0.0.1", "Old", "Android", "10.0.0.1", now - 11min));
    for (int i = 0; i < 60; ++i) {
        const auto name = "phone" + std::to_string(i);
        // Phone i is seen 60 - i seconds ago, so phone0 is the oldest of the sixty and phone59 the
        // newest.
        phones->phoneSeen(CompanionPeer(name + "@10.0.1." + std::to_string(i), name, "iOS",
                                        "10.0.1." + std::to_string(i), now - std::chrono::seconds(60 - i)));
    }
    const auto active = phones->activePhones();
    ASSERT_EQ(active.size(), PhoneEventCoordinator::maxActivePhones);
    for (const auto& peer : active) {
        EXPECT_NE(peer.id, "old@10.0.0.1");
        // Sixty fresh phones meet a cap of fifty, so phones 0..9, seen 60 to 51 seconds ago, are
        // the ones pushed out.
        EXPECT_GE(std::stoi(peer.name.substr(5)), 10) << peer.name;  // the ten seen longest ago left
    }
}

// Phones report every request and Android devices every poll: a sighting is written only when it says
// something new, the phone's as "lan:<peer id>"; the list keeps the newest 50, as its file does.
TEST_F(PhoneEventCoordinatorTest, SightingsAreStoredOnlyWhenTheySaySomethingNew) {
    auto phones = make();
    struct Case {
        std::string what;
        std::chrono::seconds later;
        std::string name;
        bool stored;
    };
    // The times add up. The third case lands 60 s after the stored first sighting, so the gap is
    // counted from the stored one, not from the unsaved one 30 s earlier. A new name, or a time
    // earlier than the stored one, is stored at once.
    const std::vector<Case> cases{
        {"the first sighting", 0s, "Pixel", true},
        {"the same half a minute later", 30s, "Pixel", false},
        {"the same a minute after the stored one", 30s, "Pixel", true},
        {"a new name a second later", 1s, "Pixel 8", true},
        {"a time before the stored one", -10s, "Pixel 8", true},
    };
    for (const auto& c : cases) {
        now += c.later;
        const int before = listener.changes[PhoneEventList::pairedDevices];
        const CompanionPeer peer("pixel@10.0.0.7", c.name, "Android", "10.0.0.7", now);
        phones->phoneSeen(peer);
        // Each stored sighting reports one pairedDevices change, and a skipped one reports none.
        EXPECT_EQ(listener.changes[PhoneEventList::pairedDevices] - before, c.stored ? 1 : 0) << c.what;
        phones->flush();
        const auto stored = store.loadPairedDevices();
        // Every sighting has the same peer id, so the store holds one record that is replaced,
        // never a second.
        ASSERT_EQ(stored.size(), 1u);
        if (c.stored) {
            // pairedRecordOf gives the exact record kept, so the stored fields follow the latest
            // stored sighting.
            EXPECT_EQ(stored[0], PhoneEventCoordinator::pairedRecordOf(peer)) << c.what;
        }
    }
    EXPECT_EQ(store.loadPairedDevices()[0].id, "lan:pixel@10.0.0.7");

    std::vector<PairedDeviceRecord> devices;
    for (int i = 0; i < 60; ++i) {
        // Serial i is seen i seconds after now, which makes serial59 the newest.
        devices.emplace_back("adb:serial" + std::to_string(i), "Device", "Android 14", "serial", now + std::chrono::seconds(i));
    }
    phones->rememberDevices(devices);
    EXPECT_EQ(phones->pairedDevices().size(), LinkStore::maxPairedDevices);
    // Remembered devices are capped at the store's maxPairedDevices and ordered newest first.
    EXPECT_EQ(phones->pairedDevices().front().id, "adb:serial59");
}

TEST_F(PhoneEventCoordinatorTest, EachHistoryKeepsItsNewestRecordsUpToItsCap) {
    struct Case {
        std::string name;
        std::size_t cap;
        std::function<void(PhoneEventCoordinator&, int)> add;
        std::function<std::vector<std::string>(const PhoneEventCoordinator&)> memory;
        std::function<std::vector<std::string>()> file;
    };
    const auto clip = [&](int i) {
        return ClipboardSyncEntry(Uuid::random(), "text " + std::to_string(i), "Pixel", ClipboardDirection::phoneToMac,
                                  std::string(64, 'b'), now);
    };
    // Pulls one string member from each item through a pointer to member, so one helper serves all
    // three record types.
    const auto titles = [](const auto& list, auto member) {
        std::vector<std::string> out;
        for (const auto& item : list) out.push_back(item.*member);
        return out;
    };
    const std::vector<Case> cases{
        {"clipboard", LinkStore::maxClipboardEntries, [&](auto& p, int i) { p.receiveClipboard(clip(i)); },
         [&](const auto& p) { return titles(p.clipboardHistory(), &ClipboardSyncEntry::text); },
         [&] { return titles(store.loadClipboardHistory(), &ClipboardSyncEntry::text); }},
        {"notifications", LinkStore::maxNotifications,
         [&](auto& p, int i) {
             p.receiveNotification(MirroredNotification(Uuid::random(), "App", "text " + std::to_string(i), "b", "Pixel", now));
         },
         [&](const auto& p) { return titles(p.notifications(), &MirroredNotification::title); },
         [&] { return titles(store.loadNotifications(), &MirroredNotification::title); }},
        {"transfers", LinkStore::maxTransfers,
         [&](auto& p, int i) {
             p.recordTransfer(LinkFileTransferRecord(Uuid::random(), "text " + std::to_string(i), "/tmp/a", 1, "Pixel",
                                                     TransferDirection::phoneToMac, std::nullopt, false, now));
         },
         [&](const auto& p) { return titles(p.transfers(), &LinkFileTransferRecord::fileName); },
         [&] { return titles(store.loadTransfers(), &LinkFileTransferRecord::fileName); }},
    };
    // One coordinator serves all three cases, so each history is capped on its own, apart from the
    // other lists.
    auto phones = make();
    for (const auto& c : cases) {
        // Adds items 1..cap+5. With a cap of 50 that is 55 items, and the fifty kept run from
        // "text 55" down to "text 6".
        for (std::size_t i = 1; i <= c.cap + 5; ++i) c.add(*phones, static_cast<int>(i));
        phones->flush();
        // After flush, memory and file must agree, each newest first.
        for (const auto& kept : {c.memory(*phones), c.file()}) {
            ASSERT_EQ(kept.size(), c.cap) << c.name;
            EXPECT_EQ(kept.front(), "text " + std::to_string(c.cap + 5)) << c.name;
            EXPECT_EQ(kept.back(), "text 6") << c.name;
        }
    }
}

TEST_F(PhoneEventCoordinatorTest, ALongClipboardTextIsReportedWholeAndKeptShortened) {
    auto phones = make();
    // 100 << 10 is 102400 bytes of 'a'.
    const std::string text(100 << 10, 'a');
    phones->receiveClipboard(
        ClipboardSyncEntry(Uuid::random(), text, "Pixel", ClipboardDirection::phoneToMac, std::string(64, 'b'), now));
    // The listener gets the whole text, uncut.
    EXPECT_EQ(listener.received, std::vector<std::string>{"clipboard " + text});
    const auto kept = phones->clipboardHistory();
    ASSERT_EQ(kept.size(), 1u);
    // Only the kept copy is cut to maxClipboardTextBytes, and fullTextBytes records the original
    // 102400.
    EXPECT_EQ(kept[0].text, std::string(LinkStore::maxClipboardTextBytes, 'a'));
    EXPECT_EQ(kept[0].fullTextBytes, 100 << 10);
}

TEST_F(PhoneEventCoordinatorTest, TheInboxIsReadRemovedAndClearedAndTheFileFollows) {
    auto phones = make();
    for (const auto* title : {"one", "two", "three"}) {
        phones->receiveNotification(MirroredNotification(Uuid::random(), "App", title, "b", "Pixel", now));
    }
    EXPECT_EQ(phones->unreadNotificationCount(), 3);
    phones->markAllNotificationsRead();
    EXPECT_EQ(phones->unreadNotificationCount(), 0);
    // The list is newest first (three, two, one), so index 1 removes "two".
    phones->removeNotification(phones->notifications()[1].id);
    phones->flush();
    auto stored = store.loadNotifications();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].title, "three");
    EXPECT_EQ(stored[1].title, "one");
    // The read flag set by markAllNotificationsRead is written to the file too.
    EXPECT_TRUE(stored[0].isRead);
    phones->clearNotifications();
    phones->clearClipboardHistory();
    phones->flush();
    EXPECT_TRUE(store.loadNotifications().empty());
    // Six notifications changes come from three receives, mark all read, remove and clear.
    // Clearing the clipboard adds none to this list.
    EXPECT_EQ(listener.changes[PhoneEventList::notifications], 6);
}

TEST_F(PhoneEventCoordinatorTest, AnUnchangedTileIsRewrittenOnlyAfterTenMinutesAndClearedAtTheEnd) {
    // The coordinator lives in an inner block so that the tile file can be checked after its
    // destruction.
    const auto tileFile = telemetry.tileFile(QuorSuiteApp::corvane());
    {
        auto phones = make();
        EXPECT_FALSE(std::filesystem::exists(tileFile));
        phones->setServerRunning(true);
        ASSERT_TRUE(std::filesystem::exists(tileFile));
        // Deleting the file by hand makes any rewrite show up as the file reappearing.
        std::filesystem::remove(tileFile);
        now += PhoneEventCoordinator::unchangedTileRefreshInterval - 1s;
        // One second short of the interval, a refresh with nothing changed writes nothing.
        phones->refresh();
        EXPECT_FALSE(std::filesystem::exists(tileFile));
        // A changed state is written at once, without waiting for the interval.
        phones->setDisplayStreaming(true);
        EXPECT_EQ(tileMetric(), "Wireless Display");
        std::filesystem::remove(tileFile);
        now += PhoneEventCoordinator::unchangedTileRefreshInterval;
        // A full interval after the last write, even an unchanged tile is rewritten.
        phones->refresh();
        EXPECT_TRUE(std::filesystem::exists(tileFile));
    }
    // Destroying the coordinator removes the tile file.
    EXPECT_FALSE(std::filesystem::exists(tileFile));
}

// Histories are read once; a bad file is reported, and what is recorded is written at the end at the latest.
TEST_F(PhoneEventCoordinatorTest, HistoriesLoadOnceReportProblemsAndAreWrittenByTheEnd) {
    // A truncated JSON array makes transfers.json unreadable.
    testing::writeFile(temp.path() / "store" / "transfers.json", "[{\"half\": ");
    {
        auto phones = make();
        // Load problems are gathered when the coordinator is built and handed out by
        // takeLoadReports.
        const auto reports = phones->takeLoadReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].fileName(), "transfers.json");
        // No flush follows, so the notification must be written when the coordinator is destroyed
        // at the end of the block.
        phones->receiveNotification(MirroredNotification(Uuid::random(), "App", "kept", "b", "Pixel", now));
    }
    ASSERT_EQ(store.loadNotifications().size(), 1u);
    // A second coordinator over the same store gets no report, so transfers.json no longer fails
    // to load after the first one's end.
    EXPECT_TRUE(make()->takeLoadReports().empty());
    EXPECT_EQ(make()->notifications().at(0).title, "kept");
}

// The studio and `corvane serve` hand these callbacks to their servers: what a phone sends
// is recorded and reported the same way for both.
TEST_F(PhoneEventCoordinatorTest, TheServerCallbacksRecordAPhoneAClipboardANotificationAndAnUpload) {
    auto phones = make();
    const auto callbacks = phones->serverCallbacks();
    // The coordinator leaves remote actions and PIN-login pauses unset in its callbacks.
    EXPECT_FALSE(callbacks.onRemoteAction);
    EXPECT_FALSE(callbacks.onPINLoginPaused);
    callbacks.onPeerActivity(phone("pixel", "10.0.0.7"));
    callbacks.onClipboardReceived(
        ClipboardSyncEntry(Uuid::random(), "hello", "Pixel", ClipboardDirection::phoneToMac, std::string(64, 'b'), now));
    callbacks.onNotificationReceived(MirroredNotification(Uuid::random(), "Bank", "Login", "Code 482913", "Pixel", now));
    callbacks.onFileUploaded(LinkFileTransferRecord(Uuid::random(), "scan.pdf", "/tmp/scan.pdf", 3, "Pixel",
                                                    TransferDirection::phoneToMac, std::nullopt, false, now));
    // Each callback reaches the listener, in the order called.
    EXPECT_EQ(listener.received, (std::vector<std::string>{"phone pixel@10.0.0.7", "clipboard hello",
                                                           "notification Login", "file scan.pdf"}));
    phones->flush();
    // Each of the four records is stored once in its own file.
    EXPECT_EQ(store.loadPairedDevices().size(), 1u);
    EXPECT_EQ(store.loadClipboardHistory().size(), 1u);
    EXPECT_EQ(store.loadNotifications().size(), 1u);
    EXPECT_EQ(store.loadTransfers().size(), 1u);
}

}  // namespace
}  // namespace corvane
