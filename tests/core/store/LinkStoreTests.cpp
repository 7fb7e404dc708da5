#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/store/LinkStore.hpp"
#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace corvane {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

TimePoint at(long long seconds) { return TimePoint(std::chrono::seconds(1'800'000'000 + seconds)); }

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

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class LinkStoreTest : public ::testing::Test {
protected:
    TempDir temp;
    std::filesystem::path base = temp.path() / "Halvenor" / "Corvane";
    std::shared_ptr<QuorAppLogger> logger =
        std::make_shared<QuorAppLogger>("CorvaneStoreTests", temp.path() / "logs", 1 << 20, 1, nullptr);
    LinkStore store{base, logger};

    std::string fileText(std::string_view name) const { return files::readAll(base / name).value_or("(none)"); }
};

TEST_F(LinkStoreTest, DefaultFolderFollowsXdgDataHome) {
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    EXPECT_EQ(LinkStore().baseDirectory(), temp.path() / "Halvenor" / "Corvane");
    if (previous) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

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

TEST_F(LinkStoreTest, AnExistingLooseFolderIsMadePrivateOnSave) {
    std::filesystem::create_directories(base);
    ::chmod(base.c_str(), 0755);
    store.saveNotifications({notification(1)});
    EXPECT_EQ(modeOf(base), 0700u);
}

TEST_F(LinkStoreTest, UnusableFilesLoadAsDefaultsOrEmptyAndStayOnDisk) {
    auto settings = store.loadSettings();
    store.saveSettings(settings);
    auto json = settings.toJSON();
    json.erase("hideDockIcon");
    auto wrongType = settings.toJSON();
    wrongType["serverPort"] = "54420";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"missing member", json.dump()},
        {"invalid JSON", "{\"serverPort\": 5"},
        {"wrong type", wrongType.dump()},
        {"empty", ""},
        {"array", "[]"},
        {"10 MB of garbage", std::string(10 << 20, '\xff')},
        {"10 MB of nesting", std::string(10 << 20, '[')},
    };
    for (const auto& [name, contents] : cases) {
        for (const auto file : {LinkStore::settingsFileName, LinkStore::notificationsFileName,
                                LinkStore::pairedDevicesFileName, LinkStore::clipboardHistoryFileName,
                                LinkStore::transfersFileName}) {
            testing::writeFile(base / file, contents);
        }
        const auto loaded = store.loadSettings();
        EXPECT_NE(loaded.sessionToken, settings.sessionToken) << name;
        EXPECT_EQ(loaded.serverPort, 54420) << name;
        EXPECT_TRUE(store.loadNotifications().empty()) << name;
        EXPECT_TRUE(store.loadPairedDevices().empty()) << name;
        EXPECT_TRUE(store.loadClipboardHistory().empty()) << name;
        EXPECT_TRUE(store.loadTransfers().empty()) << name;
        EXPECT_EQ(fileText("settings.json").size(), contents.size()) << name;
    }
}

TEST_F(LinkStoreTest, FilesThatAreFoldersLoadAsDefaults) {
    std::filesystem::create_directories(base / "settings.json");
    std::filesystem::create_directories(base / "notifications.json");
    EXPECT_EQ(store.loadSettings().serverPort, 54420);
    EXPECT_TRUE(store.loadNotifications().empty());
}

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

TEST_F(LinkStoreTest, UpsertAfterAnUndecodableFileWritesOnlyTheNewRecord) {
    testing::writeFile(base / "paired-devices.json", "[{\"id\": 1}]");
    const auto merged = store.upsertPairedDevice(device("lan:a", 5));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(store.loadPairedDevices(), merged);
}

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

TEST_F(LinkStoreTest, AFailedSaveIsLoggedAndTheCallerContinues) {
    testing::writeFile(temp.path() / "blocker", "a file where the folder should be");
    LinkStore blocked(temp.path() / "blocker" / "Corvane", logger);
    blocked.saveSettings(blocked.loadSettings());
    blocked.saveNotifications({notification(1)});
    const auto entries = logger->recentEntries(10, QuorLogLevel::debug);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].level, QuorLogLevel::warn);
    EXPECT_EQ(entries[1].category, "storage");
    EXPECT_TRUE(entries[1].message.starts_with("Failed saving settings.json: ")) << entries[1].message;
    EXPECT_TRUE(entries[0].message.starts_with("Failed saving notifications.json: ")) << entries[0].message;
}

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

}  // namespace
}  // namespace corvane
