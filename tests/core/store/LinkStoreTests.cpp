/*
 * Tests LinkStore, which keeps settings and four record lists as JSON files under one base folder.
 * The tests cover defaults for missing files, private permissions, and damaged or oversized files
 * moved aside with load reports. They also cover per-record skipping, byte and count limits,
 * cleanup of stale temporaries, paired-device upserts, logged save failures, and whole-file
 * replacement under concurrent writers. The helpers build records whose times grow with their
 * index, so order and limits can be checked against known positions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "core/store/LinkStore.hpp"
#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace corvane {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

// The base is fixed at 1,800,000,000 s, so at(n) sorts by n: at(5) is 1,800,000,005 s.
TimePoint at(long long seconds) { return TimePoint(std::chrono::seconds(1'800'000'000 + seconds)); }

// The random id keeps two records made with the same n distinct.
MirroredNotification notification(int n) {
    return MirroredNotification(Uuid::random(), "Messages", "Title " + std::to_string(n), "Body", "Pixel", at(n),
                                std::nullopt, false);
}

ClipboardSyncEntry clipboardEntry(int n) {
    return ClipboardSyncEntry(Uuid::random(), "text " + std::to_string(n), "Pixel", ClipboardDirection::phoneToMac,
                              std::string(64, 'a'), at(n));
}

LinkFileTransferRecord transfer(int n) {
    return LinkFileTransferRecord(Uuid::random(), "f" + std::to_string(n), "/tmp/f", n, "Pixel",
                                  TransferDirection::phoneToMac, std::nullopt, false, at(n));
}

PairedDeviceRecord device(const std::string& id, long long seconds) {
    return PairedDeviceRecord(id, "Phone " + id, "Android 14", "192.168.1.20", at(seconds));
}

// Only the permission bits are returned. If stat fails, the zero-initialized struct gives 0.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class LinkStoreTest : public ::testing::Test {
protected:
    TempDir temp;
    // The fixture does not create this folder; loads alone must not create it either.
    std::filesystem::path base = temp.path() / "Halvenor" / "Corvane";
    std::shared_ptr<QuorAppLogger> logger =
        std::make_shared<QuorAppLogger>("CorvaneStoreTests", temp.path() / "logs", 1 << 20, 1, nullptr);
    LinkStore store{base, logger};

    // "(none)" marks a file that could not be read.
    std::string fileText(std::string_view name) const { return files::readAll(base / name).value_or("(none)"); }
};

// The previous XDG_DATA_HOME value is saved and restored (or the variable unset), so later tests
// see the environment unchanged.
TEST_F(LinkStoreTest, DefaultFolderFollowsXdgDataHome) {
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    EXPECT_EQ(LinkStore().baseDirectory(), temp.path() / "Halvenor" / "Corvane");
    if (previous) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

// Each load of a missing file generates a new random token, so two loads differ. A 6-digit PIN and
// the default port come with it, and nothing is written to disk.
TEST_F(LinkStoreTest, MissingSettingsGiveFreshDefaultsAndWriteNothing) {
    const auto first = store.loadSettings();
    const auto second = store.loadSettings();
    EXPECT_EQ(first.serverPort, 54420);
    EXPECT_EQ(first.pairingPIN.size(), 6u);
    EXPECT_EQ(first.pairingPIN.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(first.downloadDirectory, LinkSettings::defaultDownloadDirectoryPath());
    EXPECT_TRUE(first.autoStartServer);
    EXPECT_NE(first.sessionToken, second.sessionToken);
    EXPECT_FALSE(std::filesystem::exists(base));
}

// The save creates the folder as 0700 and the file as 0600. Keys are written in sorted order with
// two-space indent, so autoStartServer comes first.
TEST_F(LinkStoreTest, SettingsRoundTripInAPrivateFolderAsSortedPrettyJSON) {
    auto settings = store.loadSettings();
    settings.serverPort = 61000;
    settings.displayConfig.selectedDisplayID = 7;
    store.saveSettings(settings);
    EXPECT_EQ(store.loadSettings(), settings);
    EXPECT_EQ(modeOf(base), 0700u);
    EXPECT_EQ(modeOf(base / "settings.json"), 0600u);
    const auto text = fileText("settings.json");
    EXPECT_TRUE(text.starts_with("{\n  \"autoStartServer\": true,\n  \"autoSyncClipboard\": false,")) << text;
    EXPECT_LT(text.find("\"serverPort\""), text.find("\"sessionToken\""));
}

// A folder that already exists with 0755 is tightened to 0700 by a save.
TEST_F(LinkStoreTest, AnExistingLooseFolderIsMadePrivateOnSave) {
    std::filesystem::create_directories(base);
    ::chmod(base.c_str(), 0755);
    store.saveNotifications({notification(1)});
    EXPECT_EQ(modeOf(base), 0700u);
}

// A file that cannot be used is not lost: it is moved aside whole, named in a
// report, and the next save writes a new one next to it.
TEST_F(LinkStoreTest, UnusableFilesLoadAsDefaultsOrEmptyAndAreMovedAsideWhole) {
    using Problem = LinkStoreLoadReport::Problem;
    // A good settings file is saved first, so a loaded token that differs from it proves defaults
    // were used.
    auto settings = store.loadSettings();
    store.saveSettings(settings);
    auto json = settings.toJSON();
    json.erase("hideDockIcon");
    auto wrongType = settings.toJSON();
    wrongType["serverPort"] = "54420";
    struct Case {
        std::string name, contents;
        Problem problem;
    };
    // Only the 10 MiB case exceeds the 4 MiB limit and gives tooLarge. The 3 MiB of brackets is
    // under the limit but still fails to parse, so it is unreadable.
    const std::vector<Case> cases{
        {"missing member", json.dump(), Problem::unreadable},
        {"invalid JSON (half written)", "{\"serverPort\": 5", Problem::unreadable},
        {"wrong type", wrongType.dump(), Problem::unreadable},
        {"empty", "", Problem::unreadable},
        {"3 MB of nesting", std::string(3 << 20, '['), Problem::unreadable},
        {"10 MB of garbage", std::string(10 << 20, '\xff'), Problem::tooLarge},
    };
    const std::vector<std::string_view> names{LinkStore::settingsFileName, LinkStore::notificationsFileName,
                                              LinkStore::pairedDevicesFileName, LinkStore::clipboardHistoryFileName,
                                              LinkStore::transfersFileName};
    // Each case writes the same contents into all five files. Every load must fall back to
    // defaults or an empty list. Reports come in load order, each file is renamed to a ".corrupt-"
    // copy of full size, and nothing is left at the original name.
    for (const auto& [name, contents, problem] : cases) {
        for (const auto file : names) testing::writeFile(base / file, contents);
        const auto loaded = store.loadSettings();
        EXPECT_NE(loaded.sessionToken, settings.sessionToken) << name;
        EXPECT_EQ(loaded.serverPort, 54420) << name;
        EXPECT_TRUE(store.loadNotifications().empty()) << name;
        EXPECT_TRUE(store.loadPairedDevices().empty()) << name;
        EXPECT_TRUE(store.loadClipboardHistory().empty()) << name;
        EXPECT_TRUE(store.loadTransfers().empty()) << name;
        const auto reports = store.takeLoadReports();
        ASSERT_EQ(reports.size(), names.size()) << name;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(reports[i].fileName(), names[i]) << name;
            EXPECT_EQ(reports[i].problem(), problem) << name;
            ASSERT_TRUE(reports[i].keptAs()) << name;
            EXPECT_TRUE(reports[i].keptAs()->filename().string().starts_with(std::string(names[i]) + ".corrupt-"));
            EXPECT_EQ(files::readAll(*reports[i].keptAs()).value_or("(none)").size(), contents.size()) << name;
            EXPECT_FALSE(std::filesystem::exists(base / names[i])) << name;
        }
        EXPECT_TRUE(reports[0].errorDescription(QuorLanguage::en)
                        .starts_with("Settings could not be read and were reset" +
                                     std::string(problem == Problem::tooLarge ? " (larger than 4 MiB)" : "") +
                                     "; the old file is kept as " + base.string() + "/settings.json.corrupt-"))
            << reports[0].errorDescription(QuorLanguage::en);
    }
    // takeLoadReports empties the pending reports.
    EXPECT_TRUE(store.takeLoadReports().empty()) << "taken once";
}

// A folder and a FIFO stand at two file names. Both are refused as notRegularFile, and the FIFO
// load must return without opening it for reading.
TEST_F(LinkStoreTest, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
    std::filesystem::create_directories(base / "settings.json");
    // `corvane history` used to wait for a writer of this FIFO for good.
    ASSERT_EQ(::mkfifo((base / "notifications.json").c_str(), 0600), 0);
    EXPECT_EQ(store.loadSettings().serverPort, 54420);
    EXPECT_TRUE(store.loadNotifications().empty());
    const auto reports = store.takeLoadReports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.problem(), LinkStoreLoadReport::Problem::notRegularFile);
        EXPECT_NE(report.errorDescription(QuorLanguage::en).find("(not a regular file)"), std::string::npos);
    }
    // Nothing is in the way of the next save.
    store.saveNotifications({notification(1)});
    EXPECT_EQ(store.loadNotifications().size(), 1u);
}

// One bad record among many used to lose all of them at the next save.
TEST_F(LinkStoreTest, ABadRecordIsLeftOutAndTheOthersStay) {
    // Of 150 saved records, record 70 gets a bad date. The load keeps 149, so index 70 now holds
    // the former record 71, and the report counts 149 kept and 1 skipped. The kept copy is the
    // damaged file byte for byte.
    std::vector<MirroredNotification> notifications;
    for (int i = 0; i < 150; ++i) notifications.push_back(notification(i));
    store.saveNotifications(notifications);
    auto json = nlohmann::json::parse(fileText("notifications.json"));
    json[70]["receivedAt"] = "yesterday";
    testing::writeFile(base / "notifications.json", json.dump());

    auto loaded = store.loadNotifications();
    ASSERT_EQ(loaded.size(), 149u);
    EXPECT_EQ(loaded[70], notifications[71]);
    const auto reports = store.takeLoadReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].problem(), LinkStoreLoadReport::Problem::recordsSkipped);
    EXPECT_EQ(reports[0].keptRecords(), 149u);
    EXPECT_EQ(reports[0].skippedRecords(), 1u);
    ASSERT_TRUE(reports[0].keptAs());
    EXPECT_EQ(files::readAll(*reports[0].keptAs()), json.dump()) << "the old file whole";
    EXPECT_TRUE(reports[0].errorDescription(QuorLanguage::en)
                    .starts_with("1 of 150 records in notifications.json could not be read and were left out; "
                                 "the old file is kept as "));
    EXPECT_TRUE(reports[0].errorDescription(QuorLanguage::tr).starts_with("notifications.json içindeki 150 kaydın 1 tanesi"));
    // The readable records are in place at once, and the next load is clean.
    EXPECT_EQ(store.loadNotifications(), loaded);
    EXPECT_TRUE(store.takeLoadReports().empty());
}

// 25 clipboard texts of 2 MiB used to make a 52 MB history.
TEST_F(LinkStoreTest, HistoriesStayWithinTheirByteLimits) {
    std::vector<ClipboardSyncEntry> entries;
    // "ç" is two bytes in UTF-8, so each big text is 2 MiB plus 2 bytes. It goes at every odd
    // index.
    const std::string big = "ç" + std::string(2 << 20, 'x');
    for (int i = 0; i < 25; ++i) {
        auto entry = clipboardEntry(i);
        entry.text = i % 2 ? big : "small " + std::to_string(i);
        entries.push_back(entry);
    }
    // A 2-byte character straddles the cut: the shortened text stays valid UTF-8.
    entries[1].text = std::string(LinkStore::maxClipboardTextBytes - 1, 'x') + big;
    store.saveClipboardHistory(entries);
    EXPECT_LE(std::filesystem::file_size(base / "clipboard-history.json"), LinkStore::maxFileBytes);
    const auto loaded = store.loadClipboardHistory();
    // At least 20 of the 25 entries (25*4/5) must survive the file limit.
    ASSERT_GE(loaded.size(), 25u * 4 / 5);
    EXPECT_EQ(loaded[0], entries[0]) << "short texts are kept as they are";
    EXPECT_FALSE(loaded[0].fullTextBytes);
    EXPECT_EQ(loaded[1].fullTextBytes, static_cast<std::int64_t>(entries[1].text.size()));
    EXPECT_EQ(loaded[1].text.size(), LinkStore::maxClipboardTextBytes - 1);
    EXPECT_TRUE(entries[1].text.starts_with(loaded[1].text));
    EXPECT_EQ(loaded[1].sha256Hex, entries[1].sha256Hex) << "of the full text";
    EXPECT_EQ(loaded[1].id, entries[1].id);

    // Records of any kind: the oldest go until the file fits.
    std::vector<MirroredNotification> notifications;
    // Each body of 4096 control bytes is written as 24576 bytes of escapes. 200 of them make about
    // 4.9 MB, which is above the limit, so records are dropped from the back of the list until the
    // file fits.
    for (int i = 0; i < 200; ++i) {
        auto n = notification(i);
        n.body = std::string(4 << 10, '\x01');  // written as \u0001, six bytes each: 4.8 MB in all
        notifications.push_back(n);
    }
    store.saveNotifications(notifications);
    EXPECT_LE(std::filesystem::file_size(base / "notifications.json"), LinkStore::maxFileBytes);
    const auto kept = store.loadNotifications();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), notifications.front());
    // What is kept is a prefix of the saved list: the front records, which are the newest.
    EXPECT_EQ(kept.back(), notifications[kept.size() - 1]);
}

// A 300 MB history took 19 s and 894 MB to load.
TEST_F(LinkStoreTest, AnOversizedHistoryIsRefusedBeforeItIsRead) {
    // seekp past the end makes a 300 MiB file without writing its contents. The load must refuse
    // it by size alone, and the kept copy keeps the full length.
    std::filesystem::create_directories(base);
    {
        std::ofstream file(base / "clipboard-history.json");
        file.seekp((300 << 20) - 1);
        file.put(']');
    }
    EXPECT_TRUE(store.loadClipboardHistory().empty());
    const auto reports = store.takeLoadReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].problem(), LinkStoreLoadReport::Problem::tooLarge);
    ASSERT_TRUE(reports[0].keptAs());
    EXPECT_EQ(std::filesystem::file_size(*reports[0].keptAs()), 300u << 20);
}

TEST_F(LinkStoreTest, StaleTemporariesOfTheStoreAreRemovedAndNothingElse) {
    std::filesystem::create_directories(base);
    const std::string ours = ".settings.json." + Uuid::random().string() + ".tmp";
    const std::string pairing = ".pairing.txt." + Uuid::random().string() + ".tmp";
    const std::string upload = "." + Uuid::random().string() + ".corvane.tmp";
    for (const auto& name : {ours, pairing, upload, std::string("notes.tmp")}) testing::writeFile(base / name, "x");
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
    auto removed = store.removeStaleTemporaries(later);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{pairing, ours}));
    EXPECT_TRUE(std::filesystem::exists(base / upload)) << "not the store's";
    EXPECT_TRUE(std::filesystem::exists(base / "notes.tmp"));
    testing::writeFile(base / ours, "x");
    EXPECT_TRUE(store.removeStaleTemporaries(std::chrono::system_clock::now() - std::chrono::hours(1)).empty())
        << "newer than the process";
}

// A writable folder gives a falsy result and is created private. A regular file in the path gives
// a truthy result.
TEST_F(LinkStoreTest, WritabilityIsCheckedAtOnce) {
    EXPECT_FALSE(store.checkWritable());
    EXPECT_EQ(modeOf(base), 0700u);
    testing::writeFile(temp.path() / "blocker", "a file where the folder should be");
    EXPECT_TRUE(LinkStore(temp.path() / "blocker" / "Corvane", logger).checkWritable());
}

// Notifications and transfers are capped at 200 and clipboard entries at 100. Saving 250 keeps the
// first 200 of the list; 40 and 200 are kept whole.
TEST_F(LinkStoreTest, ListSavesKeepTheNewestRecordsUpToEachLimit) {
    struct Case {
        int count;
        std::size_t kept;
    };
    for (const auto& [count, kept] : std::vector<Case>{{250, 200}, {40, 40}, {200, 200}}) {
        std::vector<MirroredNotification> notifications;
        std::vector<LinkFileTransferRecord> transfers;
        for (int i = 0; i < count; ++i) notifications.push_back(notification(i));
        for (int i = 0; i < count; ++i) transfers.push_back(transfer(i));
        store.saveNotifications(notifications);
        store.saveTransfers(transfers);
        const auto loaded = store.loadNotifications();
        ASSERT_EQ(loaded.size(), kept) << count;
        EXPECT_EQ(loaded.front(), notifications.front());
        EXPECT_EQ(loaded.back(), notifications[kept - 1]);
        EXPECT_EQ(store.loadTransfers().size(), kept) << count;
    }
    std::vector<ClipboardSyncEntry> entries;
    for (int i = 0; i < 130; ++i) entries.push_back(clipboardEntry(i));
    store.saveClipboardHistory(entries);
    const auto loaded = store.loadClipboardHistory();
    ASSERT_EQ(loaded.size(), 100u);
    EXPECT_EQ(loaded, std::vector<ClipboardSyncEntry>(entries.begin(), entries.begin() + 100));
}

// The file decodes to no usable record, so the merge starts from an empty list and writes only the
// new device.
TEST_F(LinkStoreTest, UpsertAfterAnUndecodableFileWritesOnlyTheNewRecord) {
    testing::writeFile(base / "paired-devices.json", "[{\"id\": 1}]");
    const auto merged = store.upsertPairedDevice(device("lan:a", 5));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(store.loadPairedDevices(), merged);
}

// The list is ordered by lastConnectedAt, newest first. Upserting c with date 40 replaces the old
// c and moves it to the front.
TEST_F(LinkStoreTest, UpsertReplacesByIdAndKeepsTheListNewestFirst) {
    store.savePairedDevices({device("a", 30), device("b", 20), device("c", 10)});
    auto merged = store.upsertPairedDevice(device("c", 40));
    std::vector<std::string> ids;
    for (const auto& d : merged) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(merged.front().lastConnectedAt, at(40));

    // Equal dates keep their order: a new record goes in front of the others of its date.
    merged = store.upsertPairedDevice(device("d", 30));
    ids.clear();
    for (const auto& d : merged) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "d", "a", "b"}));
}

// The disk keeps the 50 newest devices, so dev0 to dev9 are dropped. The returned list is the
// merge before that cap: 50 read plus 1 added gives 51.
TEST_F(LinkStoreTest, UpsertingSixtyDevicesKeepsFiftyOnDiskAndReturnsAll) {
    std::vector<PairedDeviceRecord> merged;
    for (int i = 0; i < 60; ++i) merged = store.upsertPairedDevice(device("dev" + std::to_string(i), i));
    // The last merge read the 50 kept records and added one.
    EXPECT_EQ(merged.size(), 51u);
    const auto stored = store.loadPairedDevices();
    ASSERT_EQ(stored.size(), 50u);
    EXPECT_EQ(stored.front().id, "dev59");
    EXPECT_EQ(stored.back().id, "dev10");
}

// A regular file where the folder should be makes both saves fail. Each failure is logged as a
// storage warning, and the calls return normally.
TEST_F(LinkStoreTest, AFailedSaveIsLoggedAndTheCallerContinues) {
    testing::writeFile(temp.path() / "blocker", "a file where the folder should be");
    LinkStore blocked(temp.path() / "blocker" / "Corvane", logger);
    blocked.saveSettings(blocked.loadSettings());
    blocked.saveNotifications({notification(1)});
    // The entries come newest first, so index 0 is the later notifications save.
    const auto entries = logger->recentEntries(10, QuorLogLevel::debug);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].level, QuorLogLevel::warn);
    EXPECT_EQ(entries[1].category, "storage");
    EXPECT_TRUE(entries[1].message.starts_with("Failed saving settings.json: ")) << entries[1].message;
    EXPECT_TRUE(entries[0].message.starts_with("Failed saving notifications.json: ")) << entries[0].message;
}

// A non-empty folder at the target name makes the rename fail. The folder stays, the other file is
// untouched, and the temporary file is removed.
TEST_F(LinkStoreTest, AFailedWriteLeavesTheOldFile) {
    store.saveNotifications({notification(1)});
    const auto before = fileText("notifications.json");
    // The target is a folder with contents, so the rename over it fails.
    std::filesystem::create_directories(base / "clipboard-history.json" / "inside");
    store.saveClipboardHistory({clipboardEntry(1)});
    EXPECT_TRUE(std::filesystem::is_directory(base / "clipboard-history.json" / "inside"));
    EXPECT_EQ(fileText("notifications.json"), before);
    const auto entries = logger->recentEntries(1, QuorLogLevel::warn);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].message.starts_with("Failed saving clipboard-history.json: "));
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(base)) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
}

// Two threads save lists of different sizes through separate store instances in a loop. Every load
// in between must see exactly one whole list, never a mix or a truncated file.
TEST_F(LinkStoreTest, ConcurrentWritersNeverLeaveAHalfWrittenFile) {
    std::vector<MirroredNotification> a, b;
    for (int i = 0; i < 50; ++i) a.push_back(notification(i));
    for (int i = 0; i < 120; ++i) b.push_back(notification(i));
    store.saveNotifications(a);
    std::atomic<bool> stop{false};
    // Two stores on one folder, as two processes would be.
    std::thread first([&] { while (!stop) LinkStore(base, logger).saveNotifications(a); });
    std::thread second([&] { while (!stop) LinkStore(base, logger).saveNotifications(b); });
    for (int i = 0; i < 200; ++i) {
        const auto loaded = store.loadNotifications();
        EXPECT_TRUE(loaded == a || loaded == b) << loaded.size();
    }
    // The writers are stopped and joined before the fixture's folder is removed.
    stop = true;
    first.join();
    second.join();
}

}  // namespace
}  // namespace corvane
