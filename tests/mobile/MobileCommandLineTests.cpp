/*
 * Runs the `mobile` subcommands of the built command-line program against fake `adb` and
 * libimobiledevice tools. The fakes either give fixed answers for known argument lists or run
 * small shell scripts, and they record each call. `SetUp` makes the fakes report one iPhone and
 * one Android phone with battery, storage and model data. `corvane()` runs the program with a
 * fixed environment, so the program finds only the fakes and its output language is fixed. The
 * tests check device listing, formatted output, exports, refused input, cancellation of a backup,
 * the default backup folder, and which phone a command picks. When the command line is not built,
 * every test is skipped in `SetUp`.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "MobileFakeTools.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {
namespace {

using testing::FakeMobileTools;

#ifdef CORVANE_CLI_PATH
// Set by the build to the program's path. It is null when the build has no command line, and
// `SetUp` skips every test in that case.
constexpr const char* kCLI = CORVANE_CLI_PATH;
#else
constexpr const char* kCLI = nullptr;
#endif

const char* kUDID = "00008110-001A2B3C4D5E802E";

class MobileCommandLine : public ::testing::Test {
protected:
    // Each `answer` maps an exact argument list to fixed output. The Android answers use CRLF,
    // like output from a device shell, so the tests also cover stripping of line endings.
    void SetUp() override {
        if (kCLI == nullptr) GTEST_SKIP() << "built without the command line";
        // The iPhone list always comes from the fake tools, never from this machine's USB devices.
        fake.answer({"idevice_id", "-l"}, std::string(kUDID) + "\n");
        fake.answer({"ideviceinfo", "-u", kUDID}, "DeviceName: Ada's iPhone\nProductType: iPhone15,2\nProductVersion: 17.5\n");
        fake.answer({"ideviceinfo", "-u", kUDID, "-q", "com.apple.mobile.battery"}, "BatteryCurrentCapacity: 76\n");
        fake.answer({"ideviceinfo", "-u", kUDID, "-q", "com.apple.disk_usage"},
                    "TotalDataCapacity: 128000000000\nTotalDataAvailable: 28000000000\n");
        fake.answer({"devices", "-l"}, "List of devices attached\r\nR5CT30 device usb:1-1 model:SM_S901B\r\n");
        fake.answer({"-s", "R5CT30", "shell", "getprop", "ro.product.model"}, "SM-S901B\r\n");
        fake.answer({"-s", "R5CT30", "shell", "getprop", "ro.build.version.release"}, "14\r\n");
        fake.answer({"-s", "R5CT30", "shell", "dumpsys", "battery"}, "  level: 85\r\n  temperature: 291\r\n");
        fake.answer({"-s", "R5CT30", "shell", "df", "-k", "/data"},
                    "Filesystem 1K-blocks Used Available Use% Mounted on\r\n/dev/block/dm-5 1000 250 750 25% /data\r\n");
    }

    // Adds `mobile` in front of the arguments. `CORVANE_TOOL_DIRS` makes the program use the fake
    // tools, and a fixed `LANGUAGE` together with `LC_ALL` fixes the language of the output.
    QuorProcessResult corvane(std::vector<std::string> arguments, const std::string& language = "en",
                              const std::string& androidSerial = "") {
        QuorProcessRequest request;
        request.executable = kCLI;
        request.arguments = {"mobile"};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        // An empty ANDROID_SERIAL counts as unset, so the one of the test's own environment never leaks in.
        request.environment = std::map<std::string, std::string>{{"CORVANE_TOOL_DIRS", fake.tools().string()},
                                                                 {"LANGUAGE", language},
                                                                 {"LC_ALL", "C.UTF-8"},
                                                                 {"ANDROID_SERIAL", androidSerial}};
        return QuorProcessRunner::run(request);
    }

    FakeMobileTools fake;
};

// iPhone used storage is total minus available: 128,000,000,000 − 28,000,000,000 = 100,000,000,000
// bytes. The Android figures come from the fake `df` answer, 1000 and 250 blocks × 1024.
TEST_F(MobileCommandLine, DevicesListsTheIPhoneAndTheAndroidPhone) {
    const auto result = corvane({"devices", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    const auto list = nlohmann::json::parse(result.stdoutBytes);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], std::string("ios-") + kUDID);
    EXPECT_EQ(list[0]["displayName"], "Ada's iPhone");
    EXPECT_EQ(list[0]["osVersion"], "iOS 17.5");
    EXPECT_EQ(list[0]["batteryPercent"], 76);
    EXPECT_EQ(list[0]["storageUsedBytes"], 100000000000);
    EXPECT_EQ(list[1]["id"], "android-R5CT30");
    EXPECT_EQ(list[1]["osVersion"], "Android 14");
    EXPECT_EQ(list[1]["batteryPercent"], 85);
    EXPECT_EQ(list[1]["batteryTemperatureC"], 29.1);
    EXPECT_EQ(list[1]["storageTotalBytes"], 1024000);
    EXPECT_EQ(list[1]["storageUsedBytes"], 256000);

    // The Turkish table has a header and one row per phone, with the iPhone first. Sizes are shown
    // in decimal gigabytes (10^9 bytes), so 100,000,000,000 bytes reads as `100.0 GB`.
    const auto table = corvane({"devices"}, "tr");
    ASSERT_EQ(table.exitCode, 0);
    const auto lines = text::splitLines(table.stdoutBytes);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Kimlik")) << lines[0];
    EXPECT_NE(lines[2].find("85% 29.1\u00B0C"), std::string_view::npos) << lines[2];
    EXPECT_NE(lines[1].find("100.0 GB / 128.0 GB"), std::string_view::npos) << lines[1];
}

// The report gives the tool paths it found in the fake directory, and with every iPhone tool
// present it calls the toolchain complete.
TEST_F(MobileCommandLine, ToolsReport) {
    const auto result = corvane({"tools", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    const auto report = nlohmann::json::parse(result.stdoutBytes);
    EXPECT_EQ(report["adbPath"], (fake.tools() / "adb").string());
    EXPECT_EQ(report["ideviceBackup2Path"], (fake.tools() / "idevicebackup2").string());
    EXPECT_EQ(report["hasFulliOSToolchain"], true);
    const auto table = corvane({"tools"});
    EXPECT_NE(table.stdoutString().find("iPhone tools: complete"), std::string::npos);
}

// Messages are grouped into threads by address. Threads are ordered by their newest message, while
// the messages inside a thread run oldest first. 1700000000000 ms is 2023-11-14T22:13:20Z, and the
// other two are 400 s and 500 s later. Sent messages show as `Me`. A body's second line is
// indented by 26 spaces, the width of the timestamp, two spaces and `Me: `, so it lines up under
// the body text.
TEST_F(MobileCommandLine, SMSThreadsNewestFirstWithWholeBodies) {
    fake.answer({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://sms"},
                "Row: 0 _id=1, address=+90555, date=1700000000000, type=1, body=Old one\r\n"
                "Row: 1 _id=2, address=Ada, date=1700000500000, type=2, body=Line one,\r\nline two\r\n"
                "Row: 2 _id=3, address=Ada, date=1700000400000, type=1, body=Earlier\r\n");
    const auto result = corvane({"sms", "R5CT30"});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    EXPECT_EQ(result.stdoutString(),
              "== Ada (2)\n"
              "2023-11-14T22:20:00Z  Ada: Earlier\n"
              "2023-11-14T22:21:40Z  Me: Line one,\n"
              "                          line two\n"
              "== +90555 (1)\n"
              "2023-11-14T22:13:20Z  +90555: Old one\n");
    // The phone is named here by its prefixed id, `android-R5CT30`. The JSON keeps the original
    // line break inside the body.
    const auto json = nlohmann::json::parse(corvane({"sms", "android-R5CT30", "--json"}).stdoutBytes);
    EXPECT_EQ(json[0]["messages"][1]["body"], "Line one,\nline two");
}

// The thread id comes from the JSON list, so this test does not depend on how ids are made.
TEST_F(MobileCommandLine, SMSThreadExportsToPDFWithItsFingerprint) {
    fake.answer({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://sms"},
                "Row: 0 _id=1, address=Ada, date=1700000000000, type=1, body=Hello =1+1\r\n"
                "Row: 1 _id=2, address=Ada, date=1700000500000, type=2, body=Line one,\r\nline two\r\n");
    const auto threads = nlohmann::json::parse(corvane({"sms", "R5CT30", "--json"}).stdoutBytes);
    const std::string id = threads.at(0)["id"];
    const auto pdf = fake.root() / "out" / "ada.pdf";
    const auto result = corvane({"sms", "R5CT30", "--export", id, "--pdf", pdf.string()});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    // The program prints the SHA-256 of the PDF. The first 24 hex characters after `SHA-256 ` must
    // also appear in the PDF's own text, as extracted by `pdftotext`.
    const auto at = result.stdoutString().find("SHA-256 ");
    ASSERT_NE(at, std::string::npos) << result.stdoutString();
    QuorProcessRequest text;
    text.executable = "/usr/bin/pdftotext";
    text.arguments = {"-enc", "UTF-8", pdf.string(), "-"};
    const std::string pdfText = QuorProcessRunner::run(text).stdoutString();
    EXPECT_NE(pdfText.find(result.stdoutString().substr(at + 8, 24)), std::string::npos) << pdfText;
    // A body that starts like a formula is written to the PDF as plain text, exactly as received.
    EXPECT_NE(pdfText.find("Hello =1+1"), std::string::npos);
    EXPECT_NE(pdfText.find("line two"), std::string::npos);

    // An id that matches no thread gives exit code 1 and a one-line message.
    const auto unknown = corvane({"sms", "R5CT30", "--export", "android-sms-nobody", "--pdf", pdf.string()});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.stderrString(), "No SMS thread with the id android-sms-nobody on this phone.\n");
}

// The folder check for `/sdcard/DCIM` succeeds, and the pull script writes one small file. The
// empty `content query` answer gives the snapshot no messages or calls.
TEST_F(MobileCommandLine, SnapshotTwiceLeavesTwoFolders) {
    fake.answer({"-s", "R5CT30", "shell", "test", "-d", "'/sdcard/DCIM'"}, "OK\n");
    fake.script({"-s", "R5CT30", "pull", "/sdcard/DCIM"}, "mkdir -p \"$5/DCIM\" && printf 'jpg' > \"$5/DCIM/a.jpg\"\n");
    fake.answer({"-s", "R5CT30", "shell", "content", "query"}, "");
    const auto dest = fake.root() / "snapshots";
    for (int i = 0; i < 2; ++i) {
        const auto result = corvane({"snapshot", "R5CT30", dest.string(), "--folder", "/sdcard/DCIM"});
        ASSERT_EQ(result.exitCode, 0) << result.stderrString();
        // Each snapshot folder is named from `Android-`, the model reported by `getprop`, and a
        // suffix. Two runs in a row must create two separate folders, and neither may overwrite
        // the other.
        EXPECT_TRUE(result.stdoutString().starts_with((dest / "Android-SM-S901B-").string())) << result.stdoutString();
    }
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(dest)) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 2u);
    for (const auto& folder : folders) EXPECT_EQ(files::readAll(folder / "DCIM" / "a.jpg"), "jpg");
}

// Each argument list is rejected before any tool runs: an option-like path given after `--`, a
// serial with a space, a package id with `;`, and a backup destination of `--help`. Each gives
// exit code 1 and exactly one line on stderr.
TEST_F(MobileCommandLine, RefusedInputRunsNothingAndTakesOneLine) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"ls", "--", "-evil", "/sdcard"}, {"calls", "R5 CT30"},
          {"export-apk", "R5CT30", "com.x;reboot", fake.root().string()}, {"backup", "--", "--help", "/tmp/x"}}) {
        const auto result = corvane(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments[0];
        EXPECT_EQ(std::count(result.stderrBytes.begin(), result.stderrBytes.end(), '\n'), 1) << result.stderrString();
    }
    EXPECT_TRUE(fake.callsOf("adb").empty());
    EXPECT_TRUE(fake.callsOf("idevicebackup2").empty());
}

TEST_F(MobileCommandLine, ListingPullAppsAndCalls) {
    fake.answer({"-s", "R5CT30", "shell", "ls", "-la"}, "total 0\n-rw-r--r-- 1 a b 3 2024-01-01 00:00 my file.txt\n");
    // The remote path is sent to the device shell in single quotes, with each `'` written as
    // `'\''`, so `$(x)` is never expanded.
    const auto ls = corvane({"ls", "R5CT30", "/sdcard/a'b $(x)"});
    ASSERT_EQ(ls.exitCode, 0) << ls.stderrString();
    EXPECT_EQ(ls.stdoutString(), "2024-01-01 00:00  3  my file.txt\n");
    EXPECT_EQ(fake.callsOf("adb").back().back(), "'/sdcard/a'\\''b $(x)'");

    // This script also serves the later `export-apk`, which is why the exported APK contains
    // `new`.
    fake.script({"-s", "R5CT30", "pull"}, "printf 'new' > \"$5\"\n");
    testing::writeFile(fake.root() / "out" / "notes.txt", "old");
    // `notes.txt` already exists in the destination, so the pull is saved as `notes (1).txt` and
    // the old file stays unchanged.
    const auto pull = corvane({"pull", "R5CT30", "/sdcard/notes.txt", (fake.root() / "out").string()});
    ASSERT_EQ(pull.exitCode, 0) << pull.stderrString();
    EXPECT_EQ(text::trim(pull.stdoutString()), (fake.root() / "out" / "notes (1).txt").string());
    EXPECT_EQ(files::readAll(fake.root() / "out" / "notes.txt"), "old");

    // The fake `ideviceinstaller` output is a header line and one comma-separated line with quoted
    // fields, which together give one iOS app.
    fake.answer({"ideviceinstaller", "-u", kUDID, "-l"},
                "CFBundleIdentifier, CFBundleShortVersionString, CFBundleDisplayName\ncom.example.app, \"1\", \"Ex\"\n");
    const auto iosApps = nlohmann::json::parse(corvane({"apps", kUDID, "--json"}).stdoutBytes);
    ASSERT_EQ(iosApps.size(), 1u);
    EXPECT_EQ(iosApps[0]["platform"], "ios");
    fake.answer({"-s", "R5CT30", "shell", "pm"}, "package:/data/app/x/base.apk=com.example.notes\n");
    const auto androidApps = nlohmann::json::parse(corvane({"apps", "R5CT30", "--json"}).stdoutBytes);
    EXPECT_EQ(androidApps[0]["apkOrContainerPath"], "/data/app/x/base.apk");
    const auto exported = corvane({"export-apk", "R5CT30", "com.example.notes", (fake.root() / "apks").string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.stderrString();
    EXPECT_EQ(files::readAll(fake.root() / "apks" / "com.example.notes.apk"), "new");

    // Call type 3 is shown as missed (`Cevapsız` in Turkish), and the duration is shown in
    // seconds.
    fake.answer({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://call_log/calls"},
                "Row: 0 _id=1, number=+90555, date=1700000000000, duration=65, type=3\n");
    EXPECT_EQ(corvane({"calls", "R5CT30"}, "tr").stdoutString(), "2023-11-14T22:13:20Z  Cevapsız  65 s  +90555\n");
}

// The fake backup tool writes a partial `Manifest.db` in the device folder and then sleeps for an
// hour, so only cancellation can end the run within the time limit.
TEST_F(MobileCommandLine, BackupStopsTheToolOnTerminate) {
    fake.script({"idevicebackup2", "-u", kUDID, "backup"},
                "mkdir -p \"$5/$3\" && printf 'partial' > \"$5/$3/Manifest.db\"\necho 'Receiving files'\n"
                "exec sleep 3600\n");
    const auto dest = fake.root() / "SSD";
    QuorProcessRequest request;
    request.executable = kCLI;
    request.arguments = {"mobile", "backup", kUDID, dest.string()};
    request.environment = std::map<std::string, std::string>{{"CORVANE_TOOL_DIRS", fake.tools().string()}};
    // A cancellation token is attached to the request. The canceller thread fires it once the tool
    // has shown that it is running.
    request.cancellation = std::make_shared<QuorProcessCancellation>();
    // The tool's output is progress, shown only on a terminal: what it wrote tells that it runs.
    std::jthread canceller([&, token = request.cancellation](std::stop_token stop) {
        testing::eventually([&] { return stop.stop_requested() || std::filesystem::exists(dest / kUDID / "Manifest.db"); },
                            std::chrono::seconds(20));
        token->cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    // A cancelled run throws `QuorProcessError` and does not return a result. The time check shows
    // that the program did not wait for the fake tool's sleep to end.
    EXPECT_THROW((void)QuorProcessRunner::run(request), QuorProcessError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The tool is gone and what it wrote stays.
    const auto pids = fake.adbCallPids();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(testing::eventually([&] { return testing::isReaped(pids[0]); }, std::chrono::seconds(5)));
    EXPECT_EQ(files::readAll(dest / kUDID / "Manifest.db"), "partial");

    // With a backup script that succeeds, a `ios-` prefixed id is accepted. The program prints the
    // device folder under the destination.
    fake.script({"idevicebackup2", "-u", kUDID, "backup"}, "echo 'Backup Successful.'\n");
    const auto done = corvane({"backup", std::string("ios-") + kUDID, dest.string()});
    ASSERT_EQ(done.exitCode, 0) << done.stderrString();
    EXPECT_EQ(done.stdoutString(), (dest / kUDID).string() + "\n");
}

// With no destination, the backup goes to a folder under `XDG_DATA_HOME`. `backups` looks in the
// same folder, so it lists the new backup.
TEST_F(MobileCommandLine, BackupWithoutDestinationGoesWhereTheBackupListLooks) {
    // The fake tool writes the Info.plist that makes a folder a backup.
    fake.script({"idevicebackup2", "-u", kUDID, "backup"},
                "mkdir -p \"$5/$3\" && printf '%s' '<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                "<key>Device Name</key><string>Ada</string><key>Unique Identifier</key><string>'\"$3\"'</string>"
                "</dict></plist>' > \"$5/$3/Info.plist\"\necho 'Backup Successful.'\n");
    const auto data = fake.root() / "data";
    const auto root = data / "Halvenor" / "Corvane" / "MobileSync" / "Backup";
    // This runs without `LC_ALL`, and `ANDROID_SERIAL` is empty so that the environment of the
    // test process cannot choose a phone.
    const auto run = [&](std::vector<std::string> arguments) {
        QuorProcessRequest request;
        request.executable = kCLI;
        request.arguments = std::move(arguments);
        request.environment = std::map<std::string, std::string>{{"CORVANE_TOOL_DIRS", fake.tools().string()},
                                                                 {"XDG_DATA_HOME", data.string()},
                                                                 {"LANGUAGE", "en"},
                                                                 {"ANDROID_SERIAL", ""}};
        return QuorProcessRunner::run(request);
    };
    // No words, or only the phone: the default folder.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"mobile", "backup"}, {"mobile", "backup", kUDID}}) {
        const auto backup = run(arguments);
        ASSERT_EQ(backup.exitCode, 0) << backup.stderrString();
        EXPECT_EQ(backup.stdoutString(), (root / kUDID).string() + "\n");
    }
    const auto listed = run({"backups", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.stderrString();
    const auto list = nlohmann::json::parse(listed.stdoutBytes);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["deviceIdentifier"], kUDID);
    // Both helps name the folder and the other command.
    const std::pair<std::vector<std::string>, const char*> helps[] = {{{"mobile", "backup", "--help"}, "corvane backups"},
                                                                      {{"backups", "--help"}, "corvane mobile backup"}};
    for (const auto& [arguments, other] : helps) {
        // Help lines are wrapped: compared with each run of white space as one space.
        std::string help;
        // Drops leading white space and turns each run of white space into one space, so wrapped
        // help text can be searched for a phrase that spans a line break.
        for (const char c : run(arguments).stdoutString())
            if (!std::isspace(static_cast<unsigned char>(c)) || (!help.empty() && help.back() != ' '))
                help += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        // The help shows the default path under `~/.local/share`, not the overridden
        // `XDG_DATA_HOME` set for this run.
        EXPECT_NE(help.find("~/.local/share/Halvenor/Corvane/MobileSync/Backup"), std::string::npos) << help;
        EXPECT_NE(help.find(other), std::string::npos) << help;
    }
}

// With the iPhone and the Android phone of the fixture connected, each command
// takes the one phone it can work with; one that works with both needs a choice.
TEST_F(MobileCommandLine, PhoneSelectionFollowsThePlatformsACommandWorksWith) {
    fake.answer({"-s", "R5CT30", "shell", "content", "query", "--uri", "content://call_log/calls"},
                "Row: 0 _id=1, number=+90555, date=1700000000000, duration=65, type=3\n");
    // `calls` works only with Android phones, so it picks the one connected Android phone even
    // though an iPhone is also connected.
    const auto calls = corvane({"calls", "--json"});
    ASSERT_EQ(calls.exitCode, 0) << calls.stderrString();
    EXPECT_EQ(nlohmann::json::parse(calls.stdoutBytes).size(), 1u);

    // `apps` works with both kinds of phone, so with two phones connected it stops with usage
    // error 2 and asks for `-s`.
    const auto apps = corvane({"apps"});
    EXPECT_EQ(apps.exitCode, 2);
    EXPECT_EQ(apps.stderrString(), "corvane: 2 devices are connected; choose one with -s (see corvane mobile devices)\n");
    // ANDROID_SERIAL decides for a command that works with Android phones, and only there.
    fake.answer({"-s", "R5CT30", "shell", "pm"}, "package:/data/app/x/base.apk=com.example.notes\n");
    // `ANDROID_SERIAL` decides for `apps`. The iPhone-only `backup` below ignores it and still
    // backs up the iPhone.
    const auto androidApps = corvane({"apps", "--json"}, "en", "R5CT30");
    ASSERT_EQ(androidApps.exitCode, 0) << androidApps.stderrString();
    EXPECT_EQ(nlohmann::json::parse(androidApps.stdoutBytes)[0]["platform"], "android");
    fake.script({"idevicebackup2", "-u", kUDID, "backup"}, "echo 'Backup Successful.'\n");
    const auto dest = fake.root() / "SSD";
    const auto backup = corvane({"backup", dest.string()}, "en", "R5CT30");
    ASSERT_EQ(backup.exitCode, 0) << backup.stderrString();
    EXPECT_EQ(backup.stdoutString(), (dest / kUDID).string() + "\n");

    // A phone of the other platform, named by its id, is a usage error before any tool runs.
    const auto before = fake.adbCalls().size();
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } wrong[] = {
        {{"calls", "-s", std::string("ios-") + kUDID},
         std::string("corvane: ios-") + kUDID + " is an iPhone; this command works with Android phones\n"},
        {{"backup", "-s", "android-R5CT30", dest.string()},
         "corvane: android-R5CT30 is an Android phone; this command works with iPhones\n"},
    };
    for (const auto& c : wrong) {
        const auto result = corvane(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments[0];
        EXPECT_EQ(result.stderrString(), c.message);
    }
    EXPECT_EQ(fake.adbCalls().size(), before);

    // Without an Android phone, an Android command says which kind is missing.
    fake.answer({"devices", "-l"}, "List of devices attached\n");
    const auto none = corvane({"sms"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.stderrString(), "corvane: no Android phone is connected (see corvane mobile devices)\n");
}

}  // namespace
}  // namespace corvane
