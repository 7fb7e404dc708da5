/*
 * Checks the link data records: how constructors normalise or derive fields, that equality and
 * std::hash cover every field and not only an id, and when a paired device needs storing again. It
 * also checks how the default download folder is found from the environment and that the direction
 * enums round-trip through their raw strings. The at and uuid helpers dereference the parse result
 * without checking it, so they only take well-formed literals. The ScratchHome fixture points HOME
 * and XDG_CONFIG_HOME at a throwaway folder for the tests that read the user's directories, and
 * puts both back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_set>

#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/CompanionPeer.hpp"
#include "core/models/DisplayTargetInfo.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/models/LinkSharedFileItem.hpp"
#include "core/models/MirroredNotification.hpp"
#include "core/models/PairedDeviceRecord.hpp"
#include "core/models/TransferDirection.hpp"
#include "core/models/ClipboardDirection.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TimePoint at(const char* iso) { return *isodate::parse(iso); }
Uuid uuid(const char* text) { return *Uuid::parse(text); }

// ---- constructor rules ----

TEST(WirelessDisplayConfigRecord, ConstructorNormalisesEachField) {
    // Each row gives the raw constructor inputs and the values the constructor must turn them
    // into.
    struct Case {
        int fps;
        double quality;
        int width;
        int expectedFps;
        double expectedQuality;
        int expectedWidth;
    };
    // The rows trace the rules. A frame rate other than 15, 30 or 60 becomes 30, as 24, 45, 90, 0
    // and -60 all show. Quality is clamped to 0.35–0.95, with NaN taken as 0.35 and infinity as
    // 0.95. Width is clamped to 640–2560, so 4000 gives 2560 and -5 gives 640.
    const Case cases[] = {
        {24, 1.0, 4000, 30, 0.95, 2560},   {15, 0.5, 100, 15, 0.5, 640},       {60, 0.1, 640, 60, 0.35, 640},
        {30, 0.95, 2560, 30, 0.95, 2560},  {0, 0.35, 1600, 30, 0.35, 1600},     {-60, -1.0, -5, 30, 0.35, 640},
        {45, std::nan(""), 1920, 30, 0.35, 1920},
        {90, std::numeric_limits<double>::infinity(), 3000, 30, 0.95, 2560},
    };
    for (const auto& c : cases) {
        // The display id and the cursor flag pass through unchanged, which the last two checks
        // confirm on every row.
        const WirelessDisplayConfig config(7u, c.fps, c.quality, c.width, false);
        EXPECT_EQ(config.targetFPS, c.expectedFps) << c.fps;
        EXPECT_DOUBLE_EQ(config.jpegQuality, c.expectedQuality) << c.quality;
        EXPECT_EQ(config.maxWidth, c.expectedWidth) << c.width;
        EXPECT_EQ(config.selectedDisplayID, 7u);
        EXPECT_FALSE(config.showCursor);
    }
}

TEST(WirelessDisplayConfigRecord, DefaultsMatchTheSettingsTable) {
    const WirelessDisplayConfig config;
    EXPECT_EQ(config.selectedDisplayID, std::nullopt);
    EXPECT_EQ(config.targetFPS, 30);
    EXPECT_DOUBLE_EQ(config.jpegQuality, 0.72);
    EXPECT_EQ(config.maxWidth, 1600);
    EXPECT_TRUE(config.showCursor);
}

TEST(MirroredNotificationRecord, FillsTheCodeFromTitleAndBody) {
    struct Case {
        const char* title;
        const char* body;
        std::optional<std::string> expected;
    };
    // The code is searched for in the title and body together, so a keyword in one and the digits
    // in the other still give a code. With no code-like number, the field stays nullopt.
    const Case cases[] = {
        {"Bank", "Your code is 482913", "482913"},
        {"Code 482913", "Enter it to sign in", "482913"},
        {"Your verification code", "482913", "482913"},  // only found across the joining space
        {"Messages", "See you at 7", std::nullopt},
    };
    for (const auto& c : cases) {
        const MirroredNotification n(Uuid::random(), "Bank", c.title, c.body, "Pixel", at("2026-12-13T09:15:42Z"));
        EXPECT_EQ(n.extractedOTP, c.expected) << c.title << " / " << c.body;
        EXPECT_FALSE(n.isRead);
    }
}

// A code passed to the constructor replaces extraction, even when the text holds a different code.
// An empty string is kept as empty rather than treated as absent.
TEST(MirroredNotificationRecord, GivenCodeIsKeptAsItIs) {
    const MirroredNotification given(Uuid::random(), "Bank", "Code 111111", "Your code is 482913", "Pixel",
                                     at("2026-12-13T09:15:42Z"), "0000", true);
    EXPECT_EQ(given.extractedOTP, "0000");
    EXPECT_TRUE(given.isRead);
    const MirroredNotification empty(Uuid::random(), "Bank", "Code", "482913", "Pixel", at("2026-12-13T09:15:42Z"),
                                     std::string());
    EXPECT_EQ(empty.extractedOTP, "");
}

TEST(LinkSettingsRecord, DefaultsCarryTheGivenCredentials) {
    // Only the PIN and the token come from the arguments. The download folder is whatever
    // defaultDownloadDirectoryPath reports under the current environment.
    const auto settings = LinkSettings::defaults("123456", "0123456789abcdef01234567");
    EXPECT_EQ(settings.serverPort, 54420);
    EXPECT_TRUE(settings.autoStartServer);
    EXPECT_TRUE(settings.requireAuthentication);
    EXPECT_EQ(settings.pairingPIN, "123456");
    EXPECT_EQ(settings.sessionToken, "0123456789abcdef01234567");
    EXPECT_FALSE(settings.autoSyncClipboard);
    EXPECT_EQ(settings.downloadDirectory, LinkSettings::defaultDownloadDirectoryPath());
    EXPECT_EQ(settings.defaultScrcpyPreset, ScrcpyPreset::ultra60fps);
    EXPECT_EQ(settings.displayConfig, WirelessDisplayConfig());
    EXPECT_TRUE(settings.notificationsEnabled);
    EXPECT_FALSE(settings.hideDockIcon);
    EXPECT_FALSE(settings.startInMenuBarOnly);
}

// Points HOME and XDG_CONFIG_HOME at a scratch folder for one test.
class ScratchHome : public ::testing::Test {
protected:
    // The old values must be saved before setenv runs, or TearDown would restore the scratch
    // paths. The random uuid in the folder name keeps concurrent runs from sharing a folder.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("corvane-home-" + Uuid::random().string());
        fs::create_directories(root_ / "config");
        save("HOME", oldHome_);
        save("XDG_CONFIG_HOME", oldConfig_);
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        restore("HOME", oldHome_);
        restore("XDG_CONFIG_HOME", oldConfig_);
        fs::remove_all(root_);
    }
    // A variable that was unset leaves the slot empty, so restore unsets it again instead of
    // writing an empty value.
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) {
            ::setenv(name, slot->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    // TearDown removes root_ recursively, together with anything the test wrote under it.
    fs::path root_;
    std::optional<std::string> oldHome_, oldConfig_;
};

TEST_F(ScratchHome, DownloadFolderFollowsTheUserDirsFile) {
    // The $HOME in the file must be expanded to the scratch home, with the Corvane subfolder
    // appended. The non-ASCII folder name checks that the path comes through unchanged.
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n";
    EXPECT_EQ(LinkSettings::defaultDownloadDirectoryPath(), (root_ / "İndirilenler" / "Corvane").string());
    EXPECT_FALSE(fs::exists(root_ / "İndirilenler")) << "the folder is not created";
}

TEST_F(ScratchHome, DownloadFolderFallsBackToHomeDownloads) {
    // With no user-dirs file in the scratch config folder, the path falls back to Downloads under
    // HOME.
    EXPECT_EQ(LinkSettings::defaultDownloadDirectoryPath(), (root_ / "Downloads" / "Corvane").string());
}

// ---- equality and hashing ----

TEST(RecordIdentity, EqualityCoversEveryFieldNotJustTheId) {
    const PairedDeviceRecord a("lan:pixel@10.0.0.2", "Pixel", "Android", "10.0.0.2", at("2026-12-13T09:15:42Z"));
    // The copy keeps the same id, so a change only in lastConnectedAt must still make the records
    // unequal.
    PairedDeviceRecord b = a;
    EXPECT_EQ(a, b);
    b.lastConnectedAt = at("2026-12-13T09:15:43Z");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id, b.id);

    const CompanionPeer p("pixel@10.0.0.2", "Pixel", "android", "10.0.0.2", at("2026-12-13T09:15:42Z"));
    CompanionPeer q = p;
    q.lastSeen += std::chrono::seconds(1);
    EXPECT_NE(p, q);
}

// A copy must hash the same. A set built from the original, the copy and the one-field variant
// must hold exactly two entries, which also needs operator== to tell the variant apart.
template <class T>
void expectHashing(const T& a, const T& differentInOneField) {
    const T copy = a;
    EXPECT_EQ(std::hash<T>{}(a), std::hash<T>{}(copy));
    std::unordered_set<T> set{a, copy, differentInOneField};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(a));
    EXPECT_TRUE(set.contains(differentInOneField));
}

// A device seen on every poll is stored again only when something but its time
// changed, or its time moved on by the resolution (or back: a clock set back).
TEST(PairedDeviceRecordStoring, OnlyChangesWorthAWriteAreStored) {
    // This local at shadows the parsing helper and holds a whole-second time.
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    const PairedDeviceRecord stored("adb:R5CW", "Pixel 8", "Android 14", "R5CW", at);
    const auto seen = [&](auto change) {
        PairedDeviceRecord record = stored;
        change(record);
        return record;
    };
    // Cases in order: unchanged, 59 seconds later, 60 seconds later, one second earlier, then a
    // change in name, platform and address. A forward move needs at least 60 seconds, while any
    // backward move counts.
    const std::vector<std::pair<PairedDeviceRecord, bool>> cases{
        {seen([](PairedDeviceRecord&) {}), false},
        {seen([](PairedDeviceRecord& r) { r.lastConnectedAt += std::chrono::seconds(59); }), false},
        {seen([](PairedDeviceRecord& r) { r.lastConnectedAt += std::chrono::seconds(60); }), true},
        {seen([](PairedDeviceRecord& r) { r.lastConnectedAt -= std::chrono::seconds(1); }), true},
        {seen([](PairedDeviceRecord& r) { r.displayName = "Pixel 8 Pro"; }), true},
        {seen([](PairedDeviceRecord& r) { r.platform = "Android 15"; }), true},
        {seen([](PairedDeviceRecord& r) { r.addressOrSerial = "192.168.1.20"; }), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first.needsStoringOver(&stored), cases[i].second) << "case " << i;
    // A null pointer means nothing is stored yet, so the record must be written.
    EXPECT_TRUE(stored.needsStoringOver(nullptr));
}

TEST(RecordIdentity, RecordsHashOverAllFields) {
    const auto t = at("2026-12-13T09:15:42Z");
    const auto id = uuid("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

    const PairedDeviceRecord device("adb:R58M", "Galaxy", "Android 14", "R58M", t);
    auto device2 = device;
    device2.platform = "Android";
    expectHashing(device, device2);

    const ClipboardSyncEntry entry(id, "hello", "Pixel", ClipboardDirection::phoneToMac, "abc", t);
    auto entry2 = entry;
    entry2.direction = ClipboardDirection::macToPhone;
    expectHashing(entry, entry2);

    const MirroredNotification note(id, "Bank", "Code", "482913", "Pixel", t);
    auto note2 = note;
    note2.isRead = true;
    expectHashing(note, note2);

    const LinkSharedFileItem shared("0a1b2c3d4e5f", "a.pdf", "/tmp/a.pdf", 10, "", t);
    auto shared2 = shared;
    shared2.sizeBytes = 11;
    expectHashing(shared, shared2);

    const LinkFileTransferRecord transfer(id, "a.pdf", "/tmp/a.pdf", 10, "Pixel", TransferDirection::adbPush,
                                          std::nullopt, false, t);
    auto transfer2 = transfer;
    // The variant sets sha256Hex to an empty string. An empty hash must therefore count as
    // different from what the constructor stored.
    transfer2.sha256Hex = "";
    expectHashing(transfer, transfer2);

    const CompanionPeer peer("pixel@10.0.0.2", "Pixel", "android", "10.0.0.2", t);
    auto peer2 = peer;
    peer2.name = "pixel";
    expectHashing(peer, peer2);

    const DisplayTargetInfo display{1, 1920, 1080, "Built-in", true};
    auto display2 = display;
    display2.isMain = false;
    expectHashing(display, display2);

    const WirelessDisplayConfig config;
    auto config2 = config;
    // A display id of 0 must differ from the default of no display.
    config2.selectedDisplayID = 0;
    expectHashing(config, config2);
}

TEST(RecordIdentity, LinkSettingsCompareOverAllFields) {
    const auto a = LinkSettings::defaults("123456", "token");
    auto b = a;
    EXPECT_EQ(a, b);
    // A change inside the nested displayConfig must reach LinkSettings equality, and so must a
    // change of preset.
    b.displayConfig.maxWidth = 1200;
    EXPECT_NE(a, b);
    b = a;
    b.defaultScrcpyPreset = ScrcpyPreset::balanced;
    EXPECT_NE(a, b);
}

// ---- enumerations ----

TEST(Directions, RawValuesRoundTripExactly) {
    // Raw values are the enumerator names and are matched with exact case. A different case or an
    // empty string gives nullopt.
    for (const auto d : {ClipboardDirection::macToPhone, ClipboardDirection::phoneToMac})
        EXPECT_EQ(clipboardDirectionFromRawValue(rawValue(d)), d);
    for (const auto d : allTransferDirections) EXPECT_EQ(transferDirectionFromRawValue(rawValue(d)), d);
    EXPECT_EQ(rawValue(TransferDirection::apkInstall), "apkInstall");
    EXPECT_EQ(rawValue(ClipboardDirection::macToPhone), "macToPhone");
    EXPECT_EQ(clipboardDirectionFromRawValue("MacToPhone"), std::nullopt);
    EXPECT_EQ(transferDirectionFromRawValue("adbpush"), std::nullopt);
    EXPECT_EQ(transferDirectionFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace corvane
