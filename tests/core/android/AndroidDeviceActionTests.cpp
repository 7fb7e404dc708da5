/*
 * Tests AndroidADBService directly against a fake adb. Each test sets canned answers or scripts
 * keyed by argument prefixes. It then calls a service method and checks the returned text, the
 * AndroidADBError thrown, the files left on disk and the exact argument lists the fake recorded.
 * The fixture builds the service from the fake's options, so the fake must exist first. errorOf
 * catches the service's error type, while readFile and filesIn read back what reached the disk.
 */
#include <gtest/gtest.h>

#include <regex>

#include "AndroidFakeTools.hpp"
#include "core/android/AndroidADBError.hpp"
#include "core/android/AndroidADBService.hpp"

using namespace corvane;
using namespace corvane::testing;
using Args = std::vector<std::string>;

namespace {

// Returns the AndroidADBError that `action` throws. When nothing is thrown it records a failure
// and returns a placeholder, so the comparison that follows still runs. Exceptions of other types
// are not caught and fail the test.
AndroidADBError errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AndroidADBError& error) {
        return error;
    }
    ADD_FAILURE() << "no AndroidADBError";
    return AndroidADBError::commandFailed("<none>");
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps PNG bytes exactly as written.
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    // Sorting removes any dependence on the order in which the directory is read.
    std::sort(files.begin(), files.end());
    return files;
}

class AndroidDeviceActions : public ::testing::Test {
protected:
    FakeAndroidTools fake;
    // Declared after `fake`, so the member initializer reads options from an already built fake;
    // swapping the two declarations would break that.
    AndroidADBService service{fake.options()};
};

}  // namespace

TEST_F(AndroidDeviceActions, PairingTrimsAndChecksTheAnswer) {
    fake.answer({"pair"}, captured("pair-success.txt"));
    // Spaces and the newline around the address and code are trimmed before they reach adb. The
    // result is adb's success line.
    EXPECT_EQ(service.pairWireless("  192.168.1.42:37123\n", " 482913 "),
              "Successfully paired to 192.168.1.42:37123 [guid=adb-2A281FDH30012S-vWgJpA]");
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"pair", "192.168.1.42:37123", "482913"}}));

    // The error text comes from adb's failure output when there is some. With empty output, a
    // fixed text is used instead.
    fake.answer({"pair"}, "", 1, captured("pair-failure.txt"));
    EXPECT_EQ(errorOf([&] { service.pairWireless("192.168.1.42:37123", "000000"); }),
              AndroidADBError::commandFailed("Failed: Wrong password or connection was dropped."));
    fake.answer({"pair"}, "", 1);
    EXPECT_EQ(errorOf([&] { service.pairWireless("192.168.1.42:37123", "000000"); }),
              AndroidADBError::commandFailed("Wireless pairing failed."));
}

TEST_F(AndroidDeviceActions, PairingRefusesBadInputBeforeAdbRuns) {
    // Every case fails with invalidAddress: a code that is blank after trimming, a missing port,
    // port 99999, or an address or code starting with "-".
    const std::pair<const char*, const char*> cases[] = {
        {" 192.168.1.42:37123 ", "  "},   // no code
        {"192.168.1.42", "482913"},       // no port
        {"192.168.1.42:99999", "482913"}, // no such port
        {"-L:5555", "482913"},            // would read as an option
        {"192.168.1.42:37123", "-x"},
    };
    for (const auto& c : cases) {
        const auto error = errorOf([&] { service.pairWireless(c.first, c.second); });
        EXPECT_EQ(error.kind(), AndroidADBError::Kind::invalidAddress) << c.first;
    }
    // The error carries the trimmed address.
    EXPECT_EQ(errorOf([&] { service.pairWireless(" 192.168.1.42:37123 ", ""); }),
              AndroidADBError::invalidAddress("192.168.1.42:37123"));
    EXPECT_TRUE(fake.adbCalls().empty());
}

TEST_F(AndroidDeviceActions, ConnectAddsTheDefaultPortAndChecksTheAnswer) {
    fake.answer({"connect"}, captured("connect-success.txt"));
    // An address without a port gets ":5555"; an explicit port is kept. The returned text is adb's
    // reply as given, even when it names another port than the one requested.
    EXPECT_EQ(service.connectWireless(" 192.168.1.42 "), "connected to 192.168.1.42:5555");
    fake.answer({"connect"}, captured("connect-already.txt"));
    EXPECT_EQ(service.connectWireless("192.168.1.42:40123"), "already connected to 192.168.1.42:5555");
    EXPECT_EQ(fake.adbCalls(),
              (std::vector<Args>{{"connect", "192.168.1.42:5555"}, {"connect", "192.168.1.42:40123"}}));

    fake.answer({"connect"}, captured("connect-refused.txt"), 1);
    EXPECT_EQ(errorOf([&] { service.connectWireless("192.168.1.99"); }),
              AndroidADBError::commandFailed("failed to connect to '192.168.1.99:5555': Connection refused"));
    // Older adb reports the failure with status 0.
    fake.answer({"connect"}, captured("connect-timeout.txt"), 0);
    // The reply's text decides failure here, since the status is 0.
    EXPECT_EQ(errorOf([&] { service.connectWireless("192.168.1.99"); }),
              AndroidADBError::commandFailed("cannot connect to 192.168.1.99:5555: Connection timed out (110)"));
    fake.answer({"connect"}, "", 1);
    EXPECT_EQ(errorOf([&] { service.connectWireless("192.168.1.99"); }),
              AndroidADBError::commandFailed("ADB connect failed."));

    const auto before = fake.adbCalls().size();
    // Blank input is refused with an empty address. "-L" first gets the default port and is then
    // refused as "-L:5555". Neither reaches adb.
    EXPECT_EQ(errorOf([&] { service.connectWireless(" \n"); }), AndroidADBError::invalidAddress(""));
    EXPECT_EQ(errorOf([&] { service.connectWireless("-L"); }), AndroidADBError::invalidAddress("-L:5555"));
    EXPECT_EQ(fake.adbCalls().size(), before);
}

TEST_F(AndroidDeviceActions, DisconnectReturnsAdbsWordsWhateverTheStatus) {
    // Disconnect does not throw on status 1. It returns adb's error text, minus the trailing
    // newline.
    fake.answer({"disconnect"}, "", 1, captured("disconnect-unknown.txt"));
    EXPECT_EQ(service.disconnectWireless("192.168.1.77:5555"), "error: no such device '192.168.1.77:5555'");
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"disconnect", "192.168.1.77:5555"}}));
}

TEST_F(AndroidDeviceActions, SwitchToWiFi) {
    // The order is fixed: read the route table, switch adb to TCP on the port, then connect to the
    // found address with that port.
    fake.answer({"-s", "R5CW30ABCDE", "shell", "ip", "route"}, captured("ip-route-mobile-and-wifi.txt"));
    fake.answer({"-s", "R5CW30ABCDE", "tcpip"}, captured("tcpip.txt"));
    fake.answer({"connect"}, captured("connect-success.txt"));
    EXPECT_EQ(service.switchUSBToWiFi("R5CW30ABCDE", 5555), "192.168.1.42:5555");
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"-s", "R5CW30ABCDE", "shell", "ip", "route"},
                                                  {"-s", "R5CW30ABCDE", "tcpip", "5555"},
                                                  {"connect", "192.168.1.42:5555"}}));
}

TEST_F(AndroidDeviceActions, SwitchToWiFiChangesNothingWithoutAnAddress) {
    // When the route lookup fails, nothing else is sent, so one call is recorded. With the second
    // table the service goes on to tcpip, and that step's standard error, newline kept, becomes
    // the error.
    fake.answer({"-s", "R5CW30ABCDE", "shell", "ip", "route"}, "", 1);
    EXPECT_EQ(errorOf([&] { service.switchUSBToWiFi("R5CW30ABCDE", 5555); }), AndroidADBError::wifiIPNotFound());
    EXPECT_EQ(fake.adbCalls().size(), 1u);

    fake.answer({"-s", "R5CW30ABCDE", "shell", "ip", "route"}, captured("ip-route-mobile-only.txt"));
    fake.answer({"-s", "R5CW30ABCDE", "tcpip"}, "", 1, "error: closed\n");
    EXPECT_EQ(errorOf([&] { service.switchUSBToWiFi("R5CW30ABCDE", 5555); }),
              AndroidADBError::commandFailed("error: closed\n"));
}

TEST_F(AndroidDeviceActions, ScreenshotGoesToTheDesktopUnderAFreeName) {
    std::filesystem::create_directories(fake.home() / "Desktop");
    fake.answer({"-s", "R5CW30ABCDE", "exec-out", "screencap", "-p"}, captured("screencap.png"));
    std::string clipboard;
    // The clipboard callback gets the PNG bytes and returns whether copying worked. The second
    // capture has no callback, so it reports no copy. Both files land on the Desktop under
    // different names, the later one with a " (n)" suffix.
    const auto first = service.captureScreenshot("R5CW30ABCDE", true, [&](std::string_view png) {
        clipboard = png;
        return true;
    });
    const auto second = service.captureScreenshot("R5CW30ABCDE", true);

    const std::string png = captured("screencap.png");
    EXPECT_EQ(first.byteCount, static_cast<std::int64_t>(png.size()));
    EXPECT_TRUE(first.copiedToClipboard);
    EXPECT_FALSE(second.copiedToClipboard);
    EXPECT_EQ(clipboard, png);
    ASSERT_TRUE(first.savedURL && second.savedURL);
    EXPECT_NE(*first.savedURL, *second.savedURL);
    EXPECT_EQ(first.savedURL->parent_path(), fake.home() / "Desktop");
    EXPECT_TRUE(std::regex_match(first.savedURL->filename().string(),
                                 std::regex(R"(Corvane-Android-\d{8}-\d{6}( \(\d+\))?\.png)")));
    EXPECT_EQ(readFile(*first.savedURL), png);
    EXPECT_EQ(readFile(*second.savedURL), png);
    EXPECT_EQ(filesIn(fake.home() / "Desktop").size(), 2u);  // no staging file left behind
    EXPECT_EQ(fake.adbCalls().at(0), (Args{"-s", "R5CW30ABCDE", "exec-out", "screencap", "-p"}));
}

TEST_F(AndroidDeviceActions, ScreenshotFolderFallsBackToPicturesThenHome) {
    fake.answer({"-s", "S", "exec-out", "screencap", "-p"}, captured("screencap.png"));
    // The folder is chosen in this order: the user-dirs.dirs desktop entry with $HOME expanded,
    // then Desktop, then Pictures, then home.
    EXPECT_EQ(service.captureScreenshot("S", true).savedURL->parent_path(), fake.home());
    std::filesystem::create_directories(fake.home() / "Pictures");
    EXPECT_EQ(service.captureScreenshot("S", true).savedURL->parent_path(), fake.home() / "Pictures");
    // The XDG user-dirs entry names the desktop folder.
    std::filesystem::create_directories(fake.home() / "Schreibtisch");
    writeFile(fake.home() / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(service.captureScreenshot("S", true).savedURL->parent_path(), fake.home() / "Schreibtisch");
}

TEST_F(AndroidDeviceActions, ScreenshotFailures) {
    const Args screencap{"-s", "S", "exec-out", "screencap", "-p"};
    // Empty output and 64 bytes of 'x' both count as no screenshot. A failure with text gives that
    // text; one without text gives a fixed message.
    fake.answer(screencap, "");
    EXPECT_EQ(errorOf([&] { service.captureScreenshot("S", true); }), AndroidADBError::emptyScreenshotData());
    fake.answer(screencap, std::string(64, 'x'));
    EXPECT_EQ(errorOf([&] { service.captureScreenshot("S", true); }), AndroidADBError::emptyScreenshotData());
    fake.answer(screencap, "", 1, "error: device 'S' not found\n");
    EXPECT_EQ(errorOf([&] { service.captureScreenshot("S", true); }),
              AndroidADBError::commandFailed("error: device 'S' not found\n"));
    fake.answer(screencap, "", 1);
    EXPECT_EQ(errorOf([&] { service.captureScreenshot("S", true); }), AndroidADBError::commandFailed("Screenshot failed."));

    // A clipboard that fails does not fail the screenshot; not saving leaves no file.
    fake.answer(screencap, captured("screencap.png"));
    // A callback that throws is caught and counts as not copied. With saving off, no path is
    // returned, yet byteCount still reports the image size.
    const auto result = service.captureScreenshot("S", false, [](std::string_view) -> bool {
        throw std::runtime_error("no display");
    });
    EXPECT_FALSE(result.copiedToClipboard);
    EXPECT_EQ(result.savedURL, std::nullopt);
    EXPECT_EQ(result.byteCount, static_cast<std::int64_t>(captured("screencap.png").size()));
}

TEST_F(AndroidDeviceActions, HardwareKeys) {
    fake.answer({"-s", "R5CW30ABCDE", "shell", "input", "keyevent"}, "");
    // volumeUp is sent as keyevent 24 and recents as 187. A failed key with no adb text gives a
    // fixed message.
    service.sendHardwareKey("R5CW30ABCDE", AndroidHardwareKey::volumeUp);
    service.sendHardwareKey("R5CW30ABCDE", AndroidHardwareKey::recents);
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"-s", "R5CW30ABCDE", "shell", "input", "keyevent", "24"},
                                                  {"-s", "R5CW30ABCDE", "shell", "input", "keyevent", "187"}}));
    fake.answer({"-s", "R5CW30ABCDE", "shell", "input", "keyevent"}, "", 1);
    EXPECT_EQ(errorOf([&] { service.sendHardwareKey("R5CW30ABCDE", AndroidHardwareKey::home); }),
              AndroidADBError::commandFailed("Key event failed."));
}

TEST_F(AndroidDeviceActions, InstallPassesThePathAsOneArgument) {
    // The name holds a space and ";", yet it arrives as the single last argument, so no shell
    // splits it on this side.
    const std::filesystem::path apk = fake.root() / "my app; rm -rf ~.apk";
    fake.answer({"-s", "S", "install", "-r"}, captured("install-success.txt"));
    EXPECT_EQ(service.installAPK("S", apk), "Performing Streamed Install\nSuccess");
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"-s", "S", "install", "-r", apk.string()}}));

    // The payload is standard output, a newline, then standard error. This is the text the command
    // line later flattens into one line.
    fake.answer({"-s", "S", "install", "-r"}, "Performing Streamed Install\n", 1, captured("install-failure.txt"));
    const auto failed = errorOf([&] { service.installAPK("S", apk); });
    EXPECT_EQ(failed.kind(), AndroidADBError::Kind::commandFailed);
    EXPECT_TRUE(failed.payload().starts_with("Performing Streamed Install\n\nadb: failed to install"));
    // Status 0 without the word success is still a failure.
    fake.answer({"-s", "S", "install", "-r"}, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", 0);
    // The message drops adb's trailing newline.
    EXPECT_EQ(errorOf([&] { service.installAPK("S", apk); }),
              AndroidADBError::commandFailed("Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]"));
    fake.answer({"-s", "S", "install", "-r"}, "", 1);
    EXPECT_EQ(errorOf([&] { service.installAPK("S", apk); }), AndroidADBError::commandFailed("APK install failed."));
}

TEST_F(AndroidDeviceActions, Push) {
    fake.answer({"-s", "S", "push"}, captured("push-success.txt"));
    // Push returns adb's reply; a failure with empty output gives a fixed message.
    EXPECT_EQ(service.pushFile("S", "/tmp/report.pdf", "/sdcard/Download/"),
              "/tmp/report.pdf: 1 file pushed, 0 skipped. 38.4 MB/s (123456 bytes in 0.003s)");
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"-s", "S", "push", "/tmp/report.pdf", "/sdcard/Download/"}}));
    fake.answer({"-s", "S", "push"}, "", 1);
    EXPECT_EQ(errorOf([&] { service.pushFile("S", "/tmp/report.pdf", "/sdcard/Download/"); }),
              AndroidADBError::commandFailed("ADB push failed."));
}

// adb draws its progress only for a terminal (the fake as the real one): with
// an output handler a transfer gets one, also without TERM (as under a desktop
// session), and the handler sees the redraws as drawn; the result is what a
// pipe would have carried. Without a handler adb writes to a pipe.
TEST_F(AndroidDeviceActions, TransfersWithAHandlerGiveAdbATerminal) {
    // TERM is removed to show the terminal is provided without it.
    fake.environment().unset("TERM");
    const std::string draw = "adb_progress '[ 10%] /sdcard/a'; sleep 0.05; adb_progress '[100%] /sdcard/a'; ";
    fake.script({"-s", "S", "push"}, draw + "adb_result '/tmp/a: 1 file pushed, 0 skipped.'\n");
    fake.script({"-s", "S", "install", "-r"}, "echo 'Performing Streamed Install'; " + draw + "adb_result Success\n");
    fake.script({"-s", "S", "pull"}, draw + "printf x > \"$5\"; adb_result \"$4: 1 file pulled, 0 skipped.\"\n");
    const auto apk = fake.root() / "a.apk";
    const auto in = fake.root() / "in";
    // Each case names an action, runs it with a given handler and states the expected result; for
    // pull that is the file's content.
    const struct {
        const char* name;
        std::function<std::string(const AndroidADBService::OutputHandler&)> run;
        std::string result;
    } cases[] = {
        {"push", [&](const auto& onOutput) { return service.pushFile("S", "/tmp/a", "/sdcard/", onOutput); },
         "/tmp/a: 1 file pushed, 0 skipped."},
        {"install", [&](const auto& onOutput) { return service.installAPK("S", apk, onOutput); },
         "Performing Streamed Install\nSuccess"},
        {"pull", [&](const auto& onOutput) { return readFile(service.pullFile("S", "/sdcard/a", in, onOutput)); }, "x"},
    };
    for (const auto& c : cases) {
        std::string seen;
        EXPECT_EQ(c.run([&](std::string_view chunk) { seen += chunk; }), c.result) << c.name;
        // The redraws arrive as drawn: a carriage return, the progress text, then an
        // erase-to-end-of-line sequence.
        EXPECT_NE(seen.find("\r[ 10%] /sdcard/a\x1b[K"), std::string::npos) << c.name << ": " << seen;
        EXPECT_NE(seen.find("\r[100%] /sdcard/a\x1b[K"), std::string::npos) << c.name << ": " << seen;
        // An empty handler takes the pipe path and must give the same result.
        EXPECT_EQ(c.run({}), c.result) << c.name;
    }
}

// The size of a file to pull comes from the device's stat; the path reaches the
// device's shell as one quoted word.
TEST_F(AndroidDeviceActions, RemoteFileSizeAsksStatWithTheQuotedPath) {
    // The path is wrapped in single quotes, with its own quote written as '\'', so "$(x)" reaches
    // the device's shell as plain text. From the "%f:%s" reply, the second field, 2048, becomes
    // the size.
    fake.answer({"-s", "S", "shell", "stat"}, "81a4:2048\n");
    EXPECT_EQ(service.remoteFileSize("S", "/sdcard/it's $(x).bin"), 2048);
    EXPECT_EQ(fake.adbCalls(),
              (std::vector<Args>{{"-s", "S", "shell", "stat", "-L", "-c", "%f:%s", "--", "'/sdcard/it'\\''s $(x).bin'"}}));
    // A folder, /sdcard/DCIM, gives no size. A failed stat gives no size instead of throwing,
    // while an option-like path throws.
    fake.answer({"-s", "S", "shell", "stat"}, "41f9:4096\n");
    EXPECT_EQ(service.remoteFileSize("S", "/sdcard/DCIM"), std::nullopt);
    fake.answer({"-s", "S", "shell", "stat"}, "", 1, "stat: '/sdcard/x': No such file or directory\n");
    EXPECT_EQ(service.remoteFileSize("S", "/sdcard/x"), std::nullopt);
    EXPECT_EQ(errorOf([&] { service.remoteFileSize("S", "-a"); }), AndroidADBError::invalidDevicePath("-a"));
}

// adb would read these as options ("adb pull -a ..."): refused before it runs.
TEST_F(AndroidDeviceActions, PhonePathsThatLookLikeOptionsAreRefused) {
    // A lone "-" is refused too. No folder is created for the refused pulls.
    for (const char* path : {"-a", "-rf", "--sync", "-"}) {
        EXPECT_EQ(errorOf([&] { service.pullFile("S", path, fake.root() / "in"); }),
                  AndroidADBError::invalidDevicePath(path));
        EXPECT_EQ(errorOf([&] { service.pushFile("S", "/tmp/report.pdf", path); }),
                  AndroidADBError::invalidDevicePath(path));
    }
    EXPECT_TRUE(fake.adbCalls().empty());
    EXPECT_FALSE(std::filesystem::exists(fake.root() / "in"));
    // The message reads the same in English and Turkish, each suggesting a full path under
    // /sdcard/Download.
    EXPECT_EQ(AndroidADBError::invalidDevicePath("-a").errorDescription(QuorLanguage::en),
              "The phone path '-a' begins with \"-\", which adb would take as an option. Give the full path, for "
              "example /sdcard/Download/-a");
    EXPECT_EQ(AndroidADBError::invalidDevicePath("-a").errorDescription(QuorLanguage::tr),
              "'-a' telefon yolu \"-\" ile başlıyor; adb bunu bir seçenek sanır. Tam yolu verin, örneğin "
              "/sdcard/Download/-a");

    // A name with a dash inside a path is an ordinary path; a local file is always passed absolute.
    fake.answer({"-s", "S", "push"}, "ok");
    // A relative local name starting with "-" is made absolute against the current directory. The
    // directory is switched to the fake root for the call and restored straight after.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(fake.root());
    service.pushFile("S", "-report.pdf", "/sdcard/-x/");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(fake.adbCalls().at(0), (Args{"-s", "S", "push", (fake.root() / "-report.pdf").string(), "/sdcard/-x/"}));
}

TEST_F(AndroidDeviceActions, PullTakesAFreeNameAndNeverReplaces) {
    // The fake writes the pulled file where adb was told to (the last argument).
    fake.script({"-s", "S", "pull"}, "printf 'pulled:%s' \"$4\" > \"$5\"\necho \"$4: 1 file pulled, 0 skipped.\"\n");
    const auto downloads = fake.root() / "Downloads" / "Corvane";
    writeFile(downloads / "photo.jpg", "mine");

    // The existing photo.jpg keeps its content, and the pulls take " (1)" and " (2)". adb wrote
    // into a staging folder inside downloads, under the original name, and that folder is gone
    // afterwards.
    const auto first = service.pullFile("S", "/sdcard/DCIM/photo.jpg", downloads);
    const auto second = service.pullFile("S", "/sdcard/Download/photo.jpg", downloads);
    EXPECT_EQ(first, downloads / "photo (1).jpg");
    EXPECT_EQ(second, downloads / "photo (2).jpg");
    EXPECT_EQ(readFile(downloads / "photo.jpg"), "mine");
    EXPECT_EQ(readFile(first), "pulled:/sdcard/DCIM/photo.jpg");
    EXPECT_EQ(filesIn(downloads).size(), 3u);  // no staging folder left behind

    const auto calls = fake.adbCalls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].size(), 5u);
    EXPECT_EQ((Args(calls[0].begin(), calls[0].begin() + 4)), (Args{"-s", "S", "pull", "/sdcard/DCIM/photo.jpg"}));
    EXPECT_EQ(std::filesystem::path(calls[0][4]).filename(), "photo.jpg");
    EXPECT_EQ(std::filesystem::path(calls[0][4]).parent_path().parent_path(), downloads);
}

TEST_F(AndroidDeviceActions, PullNamesComeFromTheLastComponentMadeSafe) {
    fake.script({"-s", "S", "pull"}, "printf x > \"$5\"\n");
    const auto dir = fake.root() / "in";
    // The name is the last component: a trailing slash is ignored, leading dots are dropped, ':'
    // and '?' become '_', and "/" with no component becomes "_".
    EXPECT_EQ(service.pullFile("S", "/sdcard/Download/", dir), dir / "Download");
    EXPECT_EQ(service.pullFile("S", "/sdcard/..notes.txt", dir), dir / "notes.txt");
    EXPECT_EQ(service.pullFile("S", "/sdcard/a:b?.txt", dir), dir / "a_b_.txt");
    EXPECT_EQ(service.pullFile("S", "/", dir), dir / "_");
}

TEST_F(AndroidDeviceActions, PullFailureLeavesNothingBehind) {
    // The error is adb's message without its newline. The target folder is created but left empty.
    fake.answer({"-s", "S", "pull"}, "", 1, captured("pull-failure.txt"));
    const auto dir = fake.root() / "in";
    EXPECT_EQ(errorOf([&] { service.pullFile("S", "/sdcard/missing.jpg", dir); }),
              AndroidADBError::commandFailed(
                  "adb: error: failed to stat remote object '/sdcard/missing.jpg': No such file or directory"));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(AndroidDeviceActions, EveryActionNeedsAdb) {
    // Skipped where the system has its own adb, since removing the fake one would then not leave
    // the service without it.
    if (FakeAndroidTools::systemHas("adb")) GTEST_SKIP() << "this system has its own adb";
    fake.removeTool("adb");
    const std::function<void()> actions[] = {
        [&] { service.connectWireless("192.168.1.42"); },
        [&] { service.pairWireless("192.168.1.42:37123", "123456"); },
        [&] { service.disconnectWireless("192.168.1.42:5555"); },
        [&] { service.switchUSBToWiFi("S", 5555); },
        [&] { service.captureScreenshot("S", true); },
        [&] { service.sendHardwareKey("S", AndroidHardwareKey::home); },
        [&] { service.installAPK("S", "/tmp/a.apk"); },
        [&] { service.pushFile("S", "/tmp/a", "/sdcard/"); },
        [&] { service.pullFile("S", "/sdcard/a", fake.root() / "in"); },
        [&] { service.startLogcat("S", "", [](const std::vector<std::string>&) {}); },
    };
    // All ten actions, startLogcat included, fail with binaryNotFound("adb"). Their inputs are
    // valid, so each reaches the lookup for adb.
    for (const auto& action : actions) EXPECT_EQ(errorOf(action), AndroidADBError::binaryNotFound("adb"));
}
