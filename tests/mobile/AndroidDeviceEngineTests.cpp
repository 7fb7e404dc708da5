/*
 * Tests the Android device engine against fake command-line tools. The fakes answer, run a script
 * or hang for given leading arguments, and they record every call. Each test can therefore check
 * both what the engine returns and the exact adb argument lists it ran. The cases cover device
 * discovery with per-phone property queries, limits based on silence rather than total time, and
 * refusal of bad serials, remote paths and package names before adb runs. They also cover shell
 * quoting of remote paths, pulls that never overwrite, transfer progress, SMS and call-log
 * parsing, media snapshots that record what they missed, and the message when adb is absent.
 */
#include "mobile/AndroidDeviceEngine.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MobileFakeTools.hpp"
#include "core/android/AndroidADBParser.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/MobileCoreError.hpp"

namespace corvane {
namespace {

using Args = std::vector<std::string>;
using testing::FakeMobileTools;

// Each test gets a fresh fake tool folder and an engine built from that fake's options.
class AndroidDeviceEngineTest : public ::testing::Test {
protected:
    FakeMobileTools fake;
    // This is declared after fake, so the fake is constructed before its options are read here.
    AndroidDeviceEngine engine{fake.mobileOptions()};

    // These are answers to the four queries the engine makes for a ready phone, with the CRLF
    // endings a phone's shell returns. The battery reports level 85 and temperature 291 in tenths,
    // read back as 29.1. df gives 1000 one-kilobyte blocks with 250 used, which the engine reports
    // as 1024000 total and 256000 used bytes.
    void readyPhone(const std::string& serial, const std::string& model, const std::string& release) {
        fake.answer({"-s", serial, "shell", "getprop", "ro.product.model"}, model + "\r\n");
        fake.answer({"-s", serial, "shell", "getprop", "ro.build.version.release"}, release + "\r\n");
        fake.answer({"-s", serial, "shell", "dumpsys", "battery"}, "  level: 85\r\n  temperature: 291\r\n");
        fake.answer({"-s", serial, "shell", "df", "-k", "/data"},
                    "Filesystem 1K-blocks Used Available Use% Mounted on\r\n/dev/block/dm-5 1000 250 750 25% /data\r\n");
    }

    // Runs body and returns the MobileCoreError it throws. If nothing is thrown, it records a
    // non-fatal failure and returns an empty commandFailed error so the caller's checks still run.
    template <class Body>
    MobileCoreError failureOf(Body body) {
        try {
            body();
        } catch (const MobileCoreError& error) {
            return error;
        }
        ADD_FAILURE() << "no MobileCoreError";
        return MobileCoreError::commandFailed("");
    }
};

// Only the entry in the device state gets the four follow-up queries; the unauthorized and offline
// entries are described from their listing line alone, as the recorded call list at the end shows.
TEST_F(AndroidDeviceEngineTest, DiscoversReadyAndUnauthorisedPhonesWithTheirQueries) {
    fake.answer({"devices", "-l"},
                "List of devices attached\r\n"
                "R5CT30 device usb:1-1 product:r0s model:SM_S901B device:r0s transport_id:1\r\n"
                "192.168.1.20:5555 unauthorized device:zeta\r\n"
                "0123 offline\r\n");
    readyPhone("R5CT30", "SM-S901B", "14");
    const auto devices = engine.discoverDevices();
    ASSERT_EQ(devices.size(), 3u);
    // The getprop model, with its dash, wins over the listing's underscore form, and the Android
    // release becomes the OS version.
    EXPECT_EQ(devices[0], UnifiedMobileDevice("android-R5CT30", MobilePlatform::android, MobileConnectionKind::usb,
                                              "SM-S901B", "SM-S901B", "Android 14", "R5CT30", 85, std::nullopt, 29.1,
                                              1024000, 256000, true));
    // A host:port serial is reported as a Wi-Fi connection, named from its device: field, with a
    // bare Android version and no other values.
    EXPECT_EQ(devices[1], UnifiedMobileDevice("android-192.168.1.20:5555", MobilePlatform::android,
                                              MobileConnectionKind::wifi, "zeta", "zeta", "Android",
                                              "192.168.1.20:5555"));
    // An offline entry falls back to its serial as its name and counts as not authorized.
    EXPECT_EQ(devices[2].displayName, "0123");
    EXPECT_FALSE(devices[2].isAuthorized);
    EXPECT_EQ(fake.callsOf("adb"), (std::vector<Args>{{"devices", "-l"},
                                                      {"-s", "R5CT30", "shell", "getprop", "ro.product.model"},
                                                      {"-s", "R5CT30", "shell", "getprop", "ro.build.version.release"},
                                                      {"-s", "R5CT30", "shell", "dumpsys", "battery"},
                                                      {"-s", "R5CT30", "shell", "df", "-k", "/data"}}));
}

// Both getprop queries fail through one shared prefix, the battery level overflows, and df has no
// answer at all. Each of these leaves only its own value absent instead of failing discovery. The
// name then comes from the listing's model field with underscores turned to spaces.
TEST_F(AndroidDeviceEngineTest, FailedQueriesLeaveValuesAbsent) {
    fake.answer({"devices", "-l"}, "List of devices attached\nR5CT30 device model:Pixel_7\n");
    fake.answer({"-s", "R5CT30", "shell", "getprop"}, "", 1, "error: closed");
    fake.answer({"-s", "R5CT30", "shell", "dumpsys", "battery"}, "level: 99999999999999999999\n");
    const auto devices = engine.discoverDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].displayName, "Pixel 7");
    EXPECT_EQ(devices[0].osVersion, "Android");
    EXPECT_FALSE(devices[0].batteryPercent);
    EXPECT_FALSE(devices[0].storageTotalBytes);
    EXPECT_TRUE(devices[0].isAuthorized);
}

TEST_F(AndroidDeviceEngineTest, HungAdbIsStoppedAfterTheLimit) {
    // Long enough for the fake's answers on a loaded machine, short for a test.
    AndroidDeviceEngine quick(fake.mobileOptions(std::chrono::milliseconds(1500)));
    fake.answer({"devices", "-l"}, "List of devices attached\nR5CT30 device\n");
    // Hanging both the dumpsys prefix and the battery call makes the battery query the only silent
    // one. The version and storage still arrive, so a silent query costs only its own value.
    fake.hang({"-s", "R5CT30", "shell", "dumpsys"});
    readyPhone("R5CT30", "Pixel 8", "15");
    fake.hang({"-s", "R5CT30", "shell", "dumpsys", "battery"});
    const auto devices = quick.discoverDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].osVersion, "Android 15");
    EXPECT_FALSE(devices[0].batteryPercent);
    EXPECT_EQ(devices[0].storageTotalBytes, 1024000);

    // When the listing itself hangs, discovery has nothing to return and throws commandFailed. The
    // message states the limit in seconds, so 1500 ms shows as 1.5.
    fake.hang({"devices", "-l"});
    const auto error = failureOf([&] { (void)quick.discoverDevices(); });
    EXPECT_EQ(error.kind(), MobileCoreError::Kind::commandFailed);
    EXPECT_EQ(error.errorDescription(QuorLanguage::en), "adb sent nothing for 1.5 seconds and was stopped.");
    EXPECT_EQ(error.errorDescription(QuorLanguage::tr), "adb 1.5 saniye boyunca hiçbir şey göndermedi ve durduruldu.");
}

TEST_F(AndroidDeviceEngineTest, SlowPhonesAreLimitedBySilenceNotTotalTime) {
    AndroidDeviceEngine quick(fake.mobileOptions(std::chrono::milliseconds(1500)));
    // A large message store: rows keep coming for twice the limit, never a long pause.
    fake.script({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://sms"},
                "for i in $(seq 0 29); do\n"
                "  printf 'Row: %d _id=%d, address=+90555, date=1700000000000, type=1, body=Part %d\\n' $i $i $i\n"
                "  sleep 0.1\n"
                "done\n");
    // Thirty rows at 0.1 s each take about 3 s, twice the 1.5 s limit, yet the read completes
    // because no gap reaches the limit. All rows share one address, so they form one thread of 30
    // messages.
    const auto threads = quick.readSMSThreads("R5CT30");
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].messageCount, 30);

    // A phone that goes silent mid-way: the snapshot names the SMS messages and why, and keeps the rest.
    fake.hang({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://sms"},
              "Row: 0 _id=1, address=+90555, date=1700000000000, type=1, body=First\n");
    // The DCIM pull fails with an error on stderr, and the SMS query hangs after one row. The
    // snapshot still completes and lists both as missing parts, in that order, each with its
    // reason.
    fake.answer({"-s", "R5CT30", "shell", "test", "-d", "'/sdcard/DCIM'"}, "OK\n");
    fake.script({"-s", "R5CT30", "pull", "/sdcard/DCIM"}, "echo 'adb: error: failed to copy' >&2; exit 1\n");
    const auto snapshot = quick.backupMediaToDirectory("R5CT30", "Pixel", fake.root() / "snapshots", {"/sdcard/DCIM"});
    EXPECT_EQ(snapshot.missingParts,
              (std::vector<MobileBackupSnapshot::MissingPart>{
                  {"/sdcard/DCIM", "adb: error: failed to copy"},
                  {"SMS messages", "adb sent nothing for 1.5 seconds and was stopped."}}));
    // A cut-off SMS read writes no messages file at all.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(snapshot.backupDirectoryPath) / "sms-messages.json"));
    // Missing parts survive a round trip through the snapshot's JSON form.
    EXPECT_EQ(snapshot.toJSON()["missingParts"][1]["part"], "SMS messages");
    EXPECT_EQ(MobileBackupSnapshot::fromJSON(snapshot.toJSON())->missingParts, snapshot.missingParts);
}

// Empty serials, serials starting with a dash, and serials holding whitespace, a NUL or other
// unusual characters are refused by every operation tried. Empty or dash-led remote paths are
// refused by both pull and push. The final check requires that no adb call was made.
TEST_F(AndroidDeviceEngineTest, BadSerialsAndRemotePathsAreRefusedBeforeAdbRuns) {
    const std::vector<std::string> serials{"", "-s", "--help", "R5CT 30", "R5CT\t30", "R5CT\n30",
                                           std::string("R5\0CT", 5), "R5\xc2\xa0" "CT"};
    for (const auto& serial : serials) {
        const auto error = failureOf([&] { (void)engine.listDirectory(serial, "/sdcard"); });
        EXPECT_EQ(error.kind(), MobileCoreError::Kind::commandFailed) << serial;
        EXPECT_EQ(failureOf([&] { (void)engine.readCallLog(serial); }).kind(), MobileCoreError::Kind::commandFailed);
        EXPECT_EQ(failureOf([&] { engine.installAPK(serial, "/tmp/a.apk"); }).kind(),
                  MobileCoreError::Kind::commandFailed);
    }
    for (const std::string path : {"", "-a", "--sync"}) {
        EXPECT_EQ(failureOf([&] { (void)engine.pullFile("R5CT30", path, fake.root()); }).kind(),
                  MobileCoreError::Kind::commandFailed);
        EXPECT_EQ(failureOf([&] { engine.pushFile("R5CT30", "/etc/hostname", path); }).kind(),
                  MobileCoreError::Kind::commandFailed);
    }
    EXPECT_TRUE(fake.adbCalls().empty());
}

// Each hostile path must reach adb as one shell-quoted word. Feeding that word to a real POSIX
// shell's printf must print the path unchanged, so nothing in it is run or expanded.
TEST_F(AndroidDeviceEngineTest, ListingQuotesHostilePathsForThePhonesShell) {
    const std::vector<std::string> paths{"/sdcard/My Files", "/sdcard/it's; reboot", "/sdcard/$(reboot)`id`",
                                         "/sdcard/a\"b\\c && rm -rf ~", "/sdcard/''", "/sdcard/new\nline"};
    for (const auto& path : paths) {
        fake.answer({"-s", "R5CT30", "shell", "ls", "-la"},
                    "total 0\n-rw-r--r-- 1 a b 3 2024-01-01 00:00 x.txt\n");
        const auto entries = engine.listDirectory("R5CT30", path);
        ASSERT_EQ(entries.size(), 1u);
        // The listed file's path joins the requested path, not its quoted form, to the name from
        // the listing.
        EXPECT_EQ(entries[0].remotePath, path + "/x.txt");
        const auto calls = fake.callsOf("adb");
        ASSERT_FALSE(calls.empty());
        const Args expected{"-s", "R5CT30", "shell", "ls", "-la", AndroidADBParser::shellQuoted(path)};
        EXPECT_EQ(calls.back(), expected);
        // A POSIX shell reads the quoted word back as the path itself, nothing run.
        QuorProcessRequest shell;
        shell.executable = "/bin/sh";
        shell.arguments = {"-c", "printf '%s' " + calls.back().back()};
        EXPECT_EQ(QuorProcessRunner::run(shell).stdoutBytes, path);
    }
}

// A failed call reports adb's stderr without its trailing newline; with empty stderr, the message
// gives the exit code instead.
TEST_F(AndroidDeviceEngineTest, AdbFailureIsCommandFailedWithItsWords) {
    fake.answer({"-s", "R5CT30", "shell", "ls"}, "", 1, "ls: /nope: No such file or directory\n");
    EXPECT_EQ(failureOf([&] { (void)engine.listDirectory("R5CT30", "/nope"); }).errorDescription(QuorLanguage::en),
              "ls: /nope: No such file or directory");
    fake.answer({"-s", "R5CT30", "shell", "pm"}, "", 255);
    EXPECT_EQ(failureOf([&] { (void)engine.listThirdPartyApps("R5CT30"); }).errorDescription(QuorLanguage::en),
              "adb exited with code 255.");
}

TEST_F(AndroidDeviceEngineTest, PullNeverReplacesAndNamesFreeCopies) {
    // The script writes to its fifth argument, which is the local destination the engine hands to
    // adb pull.
    fake.script({"-s", "R5CT30", "pull"}, "printf 'from phone' > \"$5\"\n");
    const auto folder = fake.root() / "pulled";
    testing::writeFile(folder / "report.pdf", "mine");

    // The target already exists, so the pull goes to the first free numbered name and the existing
    // file keeps its content.
    const auto first = engine.pullFile("R5CT30", "/sdcard/Download/report.pdf", folder / "report.pdf");
    EXPECT_EQ(first, folder / "report (1).pdf");
    EXPECT_EQ(files::readAll(folder / "report.pdf"), "mine");
    EXPECT_EQ(files::readAll(first), "from phone");

    // Into an existing folder: the phone's file name, made safe.
    const auto second = engine.pullFile("R5CT30", "/sdcard/Download/report.pdf", folder);
    EXPECT_EQ(second, folder / "report (2).pdf");
    // Named as the path resolves; a path that resolves to the phone's root names nothing and is refused.
    const auto third = engine.pullFile("R5CT30", "/sdcard/Download/./..", folder);
    EXPECT_EQ(third, folder / "sdcard");
    for (const char* root : {"/sdcard/..", "/", "/.", "/sdcard/../.."})
        EXPECT_EQ(failureOf([&] { (void)engine.pullFile("R5CT30", root, folder); }).kind(),
                  MobileCoreError::Kind::commandFailed)
            << root;

    // Only the claimed names are left: no staging folders.
    std::size_t count = 0;
    // Four names remain: the original file, its two numbered copies and the file named after the
    // resolved path.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(count, 4u);

    const auto pulls = fake.callsOf("adb");
    // Only three pulls ran; the refused root paths never reached adb.
    ASSERT_EQ(pulls.size(), 3u);
    EXPECT_EQ(Args(pulls[0].begin(), pulls[0].begin() + 4), (Args{"-s", "R5CT30", "pull", "/sdcard/Download/report.pdf"}));
    // The local destination passed to adb is an absolute path.
    EXPECT_TRUE(std::filesystem::path(pulls[0][4]).is_absolute());

    // A failed pull reports adb's stderr as its payload and leaves nothing at the target.
    fake.answer({"-s", "R5CT30", "pull"}, "", 1, "adb: error: failed to stat remote object '/x': No such file\n");
    EXPECT_EQ(failureOf([&] { (void)engine.pullFile("R5CT30", "/x", folder / "x"); }).payload(),
              "adb: error: failed to stat remote object '/x': No such file");
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
}

// Push passes source and destination through as given, and install puts -r before the APK path.
TEST_F(AndroidDeviceEngineTest, PushAndInstallArguments) {
    fake.answer({"-s", "R5CT30", "push"}, "1 file pushed\n");
    fake.answer({"-s", "R5CT30", "install", "-r"}, "Success\n");
    engine.pushFile("R5CT30", "/tmp/notes.txt", "/sdcard/Download/");
    engine.installAPK("R5CT30", "/tmp/app.apk");
    EXPECT_EQ(fake.callsOf("adb"), (std::vector<Args>{{"-s", "R5CT30", "push", "/tmp/notes.txt", "/sdcard/Download/"},
                                                      {"-s", "R5CT30", "install", "-r", "/tmp/app.apk"}}));
}

// adb draws its progress only for a terminal: transfers with a handler give it
// one, so `corvane mobile push/pull` can show the progress of a real adb.
TEST_F(AndroidDeviceEngineTest, TransfersWithAHandlerSeeAdbsProgress) {
    // The fake's helpers draw progress lines. The handler must receive each one as a carriage
    // return, the text and an erase-to-end-of-line escape, the form a terminal redraws in place.
    const std::string draw = "adb_progress '[ 40%] /sdcard/a'; adb_progress '[100%] /sdcard/a'; ";
    fake.script({"-s", "R5CT30", "push"}, draw + "adb_result '/tmp/a: 1 file pushed, 0 skipped.'\n");
    fake.script({"-s", "R5CT30", "pull"}, draw + "printf x > \"$5\"; adb_result \"$4: 1 file pulled, 0 skipped.\"\n");
    std::string pushed, pulled;
    engine.pushFile("R5CT30", "/tmp/a", "/sdcard/", [&](std::string_view chunk) { pushed += chunk; });
    const auto copy = engine.pullFile("R5CT30", "/sdcard/a", fake.root() / "in",
                                      [&](std::string_view chunk) { pulled += chunk; });
    for (const auto* seen : {&pushed, &pulled}) {
        EXPECT_NE(seen->find("\r[ 40%] /sdcard/a\x1b[K"), std::string::npos) << *seen;
        EXPECT_NE(seen->find("\r[100%] /sdcard/a\x1b[K"), std::string::npos) << *seen;
    }
    EXPECT_EQ(files::readAll(copy), "x");
}

TEST_F(AndroidDeviceEngineTest, ExportAPKChecksThePackageNameBeforeAnythingRuns) {
    // Names with empty parts, a leading or trailing dot, spaces, slashes, shell characters or a
    // leading dash are refused, and no adb call may follow. Dotted letters, digits and underscores
    // pass.
    for (const char* bad : {"", "com.example;reboot", "com..example", ".com", "com.example.", "../../etc/x",
                            "com.ex ample", "com.example/../x", "-r"}) {
        const MobileAppPackage package(bad, "X", "/data/app/x/base.apk", MobilePlatform::android);
        const auto error = failureOf([&] { (void)engine.exportAPK("R5CT30", package, fake.root()); });
        EXPECT_EQ(error.kind(), MobileCoreError::Kind::commandFailed) << bad;
    }
    EXPECT_TRUE(fake.adbCalls().empty());
    EXPECT_TRUE(AndroidDeviceEngine::isValidPackageName("com.example.notes_2"));

    // A package without a known APK path cannot be exported, and the message names the package.
    const MobileAppPackage noPath("com.example.notes", "Notes", std::nullopt, MobilePlatform::android);
    const auto error = failureOf([&] { (void)engine.exportAPK("R5CT30", noPath, fake.root()); });
    EXPECT_EQ(error.errorDescription(QuorLanguage::en), "APK path unavailable for com.example.notes.");

    fake.script({"-s", "R5CT30", "pull"}, "printf 'APK' > \"$5\"\n");
    const MobileAppPackage notes("com.example.notes", "Notes", "/data/app/~~Ab==/com.example.notes-Xy==/base.apk",
                                 MobilePlatform::android);
    // The export is named after the package, not the remote file name, and a second export takes
    // the next numbered name.
    const auto apk = engine.exportAPK("R5CT30", notes, fake.root() / "apks");
    EXPECT_EQ(apk, fake.root() / "apks" / "com.example.notes.apk");
    EXPECT_EQ(files::readAll(apk), "APK");
    EXPECT_EQ(engine.exportAPK("R5CT30", notes, fake.root() / "apks"), fake.root() / "apks" / "com.example.notes (1).apk");
}

// A body that spans two lines stays whole, with its CRLF turned to LF. Threads group by address
// and sort by their newest message. The address with one later message comes first, and the other
// thread holds two messages, the type 2 one marked as sent by the phone's owner.
TEST_F(AndroidDeviceEngineTest, SMSThreadsNewestFirstWithWholeBodies) {
    fake.answer({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://sms", "--projection",
                 "_id:address:date:type:body"},
                "Row: 0 _id=1, address=+90555, date=1700000000000, type=1, body=Old\r\n"
                "Row: 1 _id=2, address=TEB, date=1700000500000, type=1, body=Kod: 123\r\nİkinci satır\r\n"
                "Row: 2 _id=3, address=+90555, date=1700000100000, type=2, body=Reply, later\r\n");
    const auto threads = engine.readSMSThreads("R5CT30");
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].id, "android-sms-TEB");
    EXPECT_EQ(threads[0].previewText, "Kod: 123\nİkinci satır");
    EXPECT_EQ(threads[1].title, "+90555");
    EXPECT_EQ(threads[1].messageCount, 2);
    EXPECT_EQ(threads[1].messages[1].body, "Reply, later");
    EXPECT_TRUE(threads[1].messages[1].isFromMe);

    fake.answer({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://call_log/calls"},
                "Row: 0 _id=1, number=+90555, date=1700000000000, duration=5, type=3\r\n");
    // Call type 3 reads as Missed, and the query asks for exactly the five columns shown.
    const auto calls = engine.readCallLog("R5CT30");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].direction, "Missed");
    EXPECT_EQ(fake.callsOf("adb").back(),
              (Args{"-s", "R5CT30", "shell", "content", "query", "--uri", "content://call_log/calls", "--projection",
                    "_id:number:date:duration:type"}));
}

// Snapshots made back to back must land in different folders. The name joins the platform, the
// device name with its slash made a dash, and the creation time cut to the minute with colons made
// dashes, which is 16 characters. A second snapshot in the same minute gets (2).
TEST_F(AndroidDeviceEngineTest, SnapshotsInOneMinuteGetTwoFolders) {
    // Each folder is probed with a quoted test -d followed by && echo OK; only an OK answer leads
    // to a pull.
    const Args dcimTest{"-s", "R5CT30", "shell", "test", "-d", "'/sdcard/DCIM'", "&&", "echo", "OK"};
    fake.answer(dcimTest, "OK\r\n");
    // This test exits 1, so the music folder counts as absent on the phone.
    fake.answer({"-s", "R5CT30", "shell", "test", "-d", "'/sdcard/My Music'"}, "", 1);
    fake.script({"-s", "R5CT30", "pull", "/sdcard/DCIM"}, "mkdir -p \"$5/DCIM\" && printf '12345' > \"$5/DCIM/.hidden.jpg\"\n");
    fake.answer({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://sms"},
                "Row: 0 _id=1, address=+90555, date=1700000000000, type=1, body=Merhaba\nnasılsın\n");
    // -x looks like an option, so it is refused and listed as missing instead of pulled.
    const std::vector<std::string> folders{"/sdcard/DCIM", "/sdcard/My Music", "-x"};

    const auto root = fake.root() / "snapshots";
    const auto first = engine.backupMediaToDirectory("R5CT30", "Work/Phone", root, folders);
    const auto second = engine.backupMediaToDirectory("R5CT30", "Work/Phone", root, folders);
    ASSERT_NE(first.backupDirectoryPath, second.backupDirectoryPath);
    const std::string name = std::filesystem::path(first.backupDirectoryPath).filename().string();
    ASSERT_TRUE(name.starts_with("Android-Work-Phone-")) << name;
    EXPECT_EQ(name.size(), std::string("Android-Work-Phone-").size() + 16);
    EXPECT_EQ(name.substr(name.size() - 16), text::replaceAll(isodate::format(first.createdAt), ":", "-").substr(0, 16));
    const std::string secondName = std::filesystem::path(second.backupDirectoryPath).filename().string();
    const auto minuteOf = [](TimePoint t) { return std::chrono::floor<std::chrono::minutes>(t); };
    // This check runs only when both snapshots fall in the same minute; otherwise their names
    // already differ in the time part.
    if (minuteOf(first.createdAt) == minuteOf(second.createdAt)) {
        EXPECT_EQ(secondName, name + " (2)");
    }

    EXPECT_EQ(first.id, first.backupDirectoryPath);
    EXPECT_EQ(first.deviceName, "Work/Phone");
    EXPECT_EQ(first.deviceIdentifier, "R5CT30");
    EXPECT_EQ(first.osVersion, "Android");
    EXPECT_EQ(first.sourceLabel, "Tirsel Android Snapshot");
    EXPECT_FALSE(first.isEncrypted);
    const auto sms = files::readAll(std::filesystem::path(first.backupDirectoryPath) / "sms-messages.json");
    ASSERT_TRUE(sms);
    const auto messages = nlohmann::json::parse(*sms);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["body"], "Merhaba\nnasılsın");
    // The SMS date is milliseconds since the epoch, written out as a UTC ISO timestamp.
    EXPECT_EQ(messages[0]["timestamp"], "2023-11-14T22:13:20Z");
    // The size counts the pulled files, including the hidden five-byte image, plus the SMS JSON
    // file.
    EXPECT_EQ(first.sizeBytes, 5 + static_cast<std::int64_t>(sms->size()));

    // The folder that is missing on the phone is no loss; the one a tool would misread is named.
    ASSERT_EQ(first.missingParts.size(), 1u);
    EXPECT_EQ(first.missingParts[0].part, "-x");
    // The folder that is missing on the phone and the one a tool would misread are not pulled.
    int pulls = 0;
    // Two pulls ran, one for DCIM in each snapshot; the absent folder and -x never reach pull.
    for (const auto& call : fake.callsOf("adb")) pulls += call[2] == "pull" ? 1 : 0;
    EXPECT_EQ(pulls, 2);
}

TEST_F(AndroidDeviceEngineTest, MissingAdb) {
    // The test is skipped where a real adb is installed, since the engine would find it. Without
    // adb, discovery returns an empty list, while other calls throw with an install hint in each
    // language.
    if (FakeMobileTools::systemHas("adb")) GTEST_SKIP() << "this system has its own adb";
    fake.removeTool("adb");
    EXPECT_TRUE(engine.discoverDevices().empty());
    const auto error = failureOf([&] { (void)engine.listThirdPartyApps("R5CT30"); });
    EXPECT_EQ(error.errorDescription(QuorLanguage::en),
              "adb not found. Install it with your package manager, for example: sudo apt install adb");
    EXPECT_EQ(error.errorDescription(QuorLanguage::tr),
              "adb bulunamadı. Paket yöneticinizle kurun, örneğin: sudo apt install adb");
}

// The extra folders are the SDK under HOME, then ANDROID_HOME's platform-tools (ANDROID_SDK_ROOT
// being unset), and finally /usr/local/bin.
TEST(AndroidDeviceEngineSearch, ExtraFoldersEndWithUsrLocalBin) {
    testing::ScopedEnvironment env;
    env.set("HOME", "/home/ayşe");
    env.set("ANDROID_HOME", "/opt/sdk");
    env.unset("ANDROID_SDK_ROOT");
    EXPECT_EQ(AndroidDeviceEngine::extraSearchDirs(),
              (std::vector<std::string>{"/home/ayşe/Android/Sdk/platform-tools", "/opt/sdk/platform-tools",
                                        "/usr/local/bin"}));
}

}  // namespace
}  // namespace corvane
