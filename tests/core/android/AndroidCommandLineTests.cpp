/*
 * Runs the built command-line program as a child process against fake Android tools and checks its
 * exit codes, standard output and standard error. Each test first gives the fake canned adb
 * answers or small shell scripts, then starts the program. Most tests run it to completion through
 * QuorProcessRunner. The signal tests spawn it with posix_spawn instead, so they can signal it
 * while it runs. Afterwards the tests read back the adb calls, mirror launches and child pids that
 * the fake recorded, and compare them with what each command should have sent.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "AndroidFakeTools.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/process/QuorProcessRunner.hpp"

using namespace corvane;
using namespace corvane::testing;

namespace {

#ifdef CORVANE_CLI_PATH
// CORVANE_CLI_PATH comes from the build; without it kCLI is null and every test of the fixture
// skips in SetUp.
constexpr const char* kCLI = CORVANE_CLI_PATH;
#else
constexpr const char* kCLI = nullptr;
#endif

class AndroidCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping before the test body keeps both helpers from handing a null executable to the
        // process runner or to posix_spawn.
        if (kCLI == nullptr) GTEST_SKIP() << "built without the command line";
    }

    // Runs the program and waits for it to end. CORVANE_TOOL_DIRS points tool lookup at the fake's
    // folder. LC_ALL C.UTF-8 keeps non-ASCII output, such as the degree sign or Turkish text, as
    // UTF-8 bytes. `language` picks the message language; the Turkish error test passes "tr".
    QuorProcessResult corvane(std::vector<std::string> arguments, const std::string& language = "en") {
        QuorProcessRequest request;
        request.executable = kCLI;
        request.arguments = std::move(arguments);
        request.environment = std::map<std::string, std::string>{
            {"CORVANE_TOOL_DIRS", fake.tools().string()}, {"LANGUAGE", language}, {"LC_ALL", "C.UTF-8"}};
        return QuorProcessRunner::run(request);
    }

    // Starts the command line without waiting for it, standard output into `output`.
    pid_t start(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
        // The spawn below hands the child `environ` rather than a request map, so the same
        // variables are set through the fake's environment before spawning.
        fake.environment().set("CORVANE_TOOL_DIRS", fake.tools().string());
        fake.environment().set("LANGUAGE", "en");
        // argv[0] is the program path, followed by the test's arguments. posix_spawn takes mutable
        // char pointers ending in a null entry. `pointers` points into the strings of `argv`,
        // which must therefore outlive the spawn call.
        std::vector<std::string> argv{kCLI};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (auto& argument : argv) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is redirected: to `output`, truncated and readable by the owner
        // alone. Standard error stays the test's own.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, kCLI, &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // A failed spawn gives -1, which is why callers assert a positive pid before signalling
        // it.
        return rc == 0 ? pid : -1;
    }

    // The exit status of `pid`, waiting at most ten seconds; nothing (and the process killed) when it hangs.
    static std::optional<int> exitStatusOf(pid_t pid) {
        int status = 0;
        // Polling with WNOHANG keeps a hung child from blocking the test. On timeout the child is
        // killed, then reaped with a blocking wait so it leaves no zombie.
        if (!eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        // A child ended by a signal also gives nothing, so a crash and a hang both fail a
        // comparison with 0.
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

    FakeAndroidTools fake;
};

// Ends a stray child of a failed test.
void expectGone(pid_t pid) {
    // Gives the grandchild (mirror or adb) two seconds to be reaped and kills it only if it is
    // still there.
    EXPECT_TRUE(eventually([&] { return isReaped(pid); }, std::chrono::seconds(2))) << "pid " << pid << " still runs";
    if (!isReaped(pid)) ::kill(pid, SIGKILL);
}

}  // namespace

// Five devices in JSON become six table lines: a header plus one line per device. The first
// device's battery level 85 appears in the table as "85% 28.5°C". The unauthorized device has an
// object with an empty payload as its JSON state, and a hint text in the table.
TEST_F(AndroidCommandLine, DevicesAsJSONAndAsATable) {
    fake.answer({"devices", "-l"}, captured("devices-l-windows.txt"));
    fake.answer({"-s", "R5CW30ABCDE", "shell", "getprop", "ro.product.manufacturer"}, "samsung\n");
    fake.answer({"-s", "R5CW30ABCDE", "shell", "getprop", "ro.product.model"}, "SM-S918B\n");
    fake.answer({"-s", "R5CW30ABCDE", "shell", "dumpsys", "battery"}, captured("battery-samsung-s23.txt"));

    const auto json = corvane({"devices", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.stderrString();
    const auto list = nlohmann::json::parse(json.stdoutBytes);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]["serial"], "R5CW30ABCDE");
    EXPECT_EQ(list[0]["battery"]["level"], 85);
    EXPECT_EQ(list[4]["state"], nlohmann::json::parse(R"({"unauthorized":{}})"));
    EXPECT_TRUE(isodate::parse(list[0]["lastSeen"].get<std::string>()).has_value());

    const auto table = corvane({"devices"});
    ASSERT_EQ(table.exitCode, 0);
    const auto lines = text::splitLines(table.stdoutBytes);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with("Serial"));
    EXPECT_NE(lines[1].find("Samsung SM-S918B"), std::string_view::npos);
    EXPECT_NE(lines[1].find("85% 28.5\u00B0C"), std::string_view::npos);
    EXPECT_NE(lines[5].find("Unauthorized (Allow USB Debugging)"), std::string_view::npos);
}

// What the phone says reaches the terminal with its control characters made visible; --json is unchanged.
TEST_F(AndroidCommandLine, TextsFromThePhoneCannotDriveTheTerminal) {
    fake.answer({"devices", "-l"}, "List of devices attached\nS\x1b[2J device model:Pixel\x1b]0;owned\x07\n");
    // The fake matches answers by the raw serial, escape bytes included. The program must
    // therefore pass the serial to adb unchanged and escape it only for display.
    fake.answer({"-s", "S\x1b[2J", "shell", "getprop", "ro.product.model"}, "Pixel\x1b[31m\u009b8\n");
    const auto table = corvane({"devices"});
    ASSERT_EQ(table.exitCode, 0) << table.stderrString();
    EXPECT_EQ(table.stdoutBytes.find('\x1b'), std::string::npos) << table.stdoutBytes;
    EXPECT_EQ(table.stdoutBytes.find("\u009b"), std::string::npos) << table.stdoutBytes;
    EXPECT_NE(table.stdoutBytes.find("S\\x1b[2J"), std::string::npos) << table.stdoutBytes;
    // The C1 control U+009B shows by its code point as \x9b, not as its two UTF-8 bytes.
    EXPECT_NE(table.stdoutBytes.find("Pixel\\x1b[31m\\x9b8"), std::string::npos) << table.stdoutBytes;

    const auto json = corvane({"devices", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(json.stdoutBytes)[0]["serial"], "S\x1b[2J");

    // Streamed logcat lines on standard output and install failures on standard error are escaped
    // the same way as the table.
    fake.script({"-s", "S", "logcat"}, "printf 'line \\033[2J\\n'\n");
    EXPECT_EQ(corvane({"logcat", "S"}).stdoutString(), "line \\x1b[2J\n");
    fake.answer({"-s", "S", "install", "-r"}, "Failure \x1b[2J\n", 1);
    EXPECT_EQ(corvane({"install", "S", "a.apk"}).stderrString(), "Failure \\x1b[2J\n");
}

// "--" lets a path that begins with "-" through the command line; the bridge refuses it before adb runs.
TEST_F(AndroidCommandLine, PhonePathsThatLookLikeOptionsAreRefused) {
    // "--" gets each option-like phone path past argument parsing. The refusal must come from the
    // service, with status 1 and no adb call at all.
    const std::vector<std::string> commands[] = {
        {"pull", "S", "--", "-a", fake.root().string()},
        {"push", "S", "report.pdf", "--", "-rf"},
    };
    for (const auto& command : commands) {
        const auto result = corvane(command);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.stderrString().starts_with("The phone path '-")) << result.stderrString();
    }
    EXPECT_TRUE(fake.adbCalls().empty());
}

// A stream that fails at once fails the command, with adb's words on standard error.
TEST_F(AndroidCommandLine, LogcatFailsWhenAdbFails) {
    // With status 1 and no output, standard error holds adb's own text and then a line naming the
    // status.
    fake.answer({"-s", "S", "logcat"}, "", 1, "error: device offline\n");
    const auto result = corvane({"logcat", "S"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.stdoutString(), "");
    EXPECT_EQ(result.stderrString(), "error: device offline\nadb logcat ended with status 1.\n");
}

TEST_F(AndroidCommandLine, ErrorsTakeOneLineAndFailTheCommand) {
    // Port 70000 is out of range, so the address is refused with status 1 before adb runs. The
    // same message comes out translated when the language is "tr".
    const auto bad = corvane({"connect", "192.168.1.42:70000"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.stderrString(), "Invalid IP:Port address '192.168.1.42:70000'. Example: 192.168.1.42:5555\n");
    EXPECT_TRUE(fake.adbCalls().empty());

    const auto turkish = corvane({"pair", "192.168.1.42", "123456"}, "tr");
    EXPECT_EQ(turkish.stderrString(), "Geçersiz IP:Port adresi '192.168.1.42'. Örnek: 192.168.1.42:5555\n");

    // The service joins adb's standard output and error over several lines. The command line
    // prints them as one line, turning the line breaks into a single space.
    fake.answer({"-s", "S", "install", "-r"}, "Performing Streamed Install\n", 1, captured("install-failure.txt"));
    const auto install = corvane({"install", "S", "app.apk"});
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_EQ(std::count(install.stderrBytes.begin(), install.stderrBytes.end(), '\n'), 1);
    EXPECT_TRUE(install.stderrString().starts_with("Performing Streamed Install adb: failed to install"));
}

TEST_F(AndroidCommandLine, KeysAndPresetsAreCheckedByName) {
    fake.answer({"-s", "S", "shell", "input", "keyevent"}, "");
    // The raw name and the hyphenated one, in any case.
    for (const char* name : {"volumeUp", "volume-up", "Volume-Up", "volumeup"})
        EXPECT_EQ(corvane({"key", "S", name}).exitCode, 0) << name;
    // An unknown key spelling or preset is a usage error with status 2, apart from status 1 for
    // failed actions. Only the four accepted spellings reached adb, each as keyevent 24.
    EXPECT_EQ(corvane({"key", "S", "volume_up"}).exitCode, 2);
    EXPECT_EQ(corvane({"mirror", "S", "--preset", "fastest"}).exitCode, 2);
    EXPECT_EQ(fake.adbCalls(), (std::vector<std::vector<std::string>>(
                                   4, std::vector<std::string>{"-s", "S", "shell", "input", "keyevent", "24"})));
}

TEST_F(AndroidCommandLine, MirrorWaitsForTheWindowAndReportsItsEnd) {
    fake.answer({"devices", "-l"}, "List of devices attached\nS device model:Pixel_8\n");
    // The fake mirror exits with status 4, which the command reports with status 1. The
    // lowLatencyWifi preset expands to the fixed flags checked below. The window title takes the
    // model "Pixel_8" with its underscore turned into a space.
    fake.environment().set("FAKE_SCRCPY_MODE", "exit:4");
    const auto result = corvane({"mirror", "S", "--preset", "lowLatencyWifi", "--always-on-top"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.stderrString(), "scrcpy ended with status 4.\n");
    const auto launches = fake.mirrorArguments();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], (std::vector<std::string>{"-s", "S", "--max-fps", "45", "--video-bit-rate", "4M",
                                                     "--max-size", "1080", "--video-buffer", "0", "--audio-buffer",
                                                     "30", "--always-on-top", "--window-title", "Corvane \u00B7 Pixel 8"}));
}

TEST_F(AndroidCommandLine, LogcatPrintsWholeLinesUntilTheStreamEnds) {
    // "two" arrives split across two writes 0.1 s apart, yet it must print as one line. The
    // unterminated "three" gets its newline when the stream ends. --filter becomes adb's "-s
    // Corvane", after "-v time" and "-T 60".
    fake.script({"-s", "S", "logcat"}, "printf 'one\\ntw'; sleep 0.1; printf 'o\\nthree'\n");
    const auto result = corvane({"logcat", "S", "--filter", "Corvane"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutString(), "one\ntwo\nthree\n");
    EXPECT_EQ(fake.adbCalls().at(0),
              (std::vector<std::string>{"-s", "S", "logcat", "-v", "time", "-T", "60", "-s", "Corvane"}));
}

TEST_F(AndroidCommandLine, PullPrintsWhereTheFileWent) {
    // The fake writes to its fifth argument, the local target. A second pull of the same name gets
    // " (1)" rather than replacing the first file.
    fake.script({"-s", "S", "pull"}, "printf data > \"$5\"\n");
    const auto folder = fake.root() / "pulled";
    const auto first = corvane({"pull", "S", "/sdcard/Download/report.pdf", folder.string()});
    const auto second = corvane({"pull", "S", "/sdcard/Download/report.pdf", folder.string()});
    EXPECT_EQ(first.stdoutString(), (folder / "report.pdf").string() + "\n");
    EXPECT_EQ(second.stdoutString(), (folder / "report (1).pdf").string() + "\n");
}

TEST_F(AndroidCommandLine, CtrlCStopsTheMirrorAndEndsTheCommand) {
    fake.answer({"devices", "-l"}, "List of devices attached\n");
    // The mirror runs until interrupted. SIGINT must end the command with status 0 and also take
    // down the mirror child.
    const pid_t corvanePid = start({"mirror", "S"}, fake.root() / "mirror.out");
    ASSERT_GT(corvanePid, 0);
    ASSERT_TRUE(eventually([&] { return fake.mirrorPids().size() == 1; }));
    ::kill(corvanePid, SIGINT);
    EXPECT_EQ(exitStatusOf(corvanePid), 0);
    expectGone(fake.mirrorPids().at(0));
}

// SIGTERM (as a session manager sends it) ends the command like Ctrl-C.
TEST_F(AndroidCommandLine, TerminationStopsTheLogStreamAndEndsTheCommand) {
    // The hanging logcat prints one line and never ends, so only the signal can end the command.
    fake.hang({"-s", "S", "logcat"}, "03-15 10:42:01.123 I/Corvane: ready\n");
    const auto output = fake.root() / "logcat.out";
    const pid_t corvanePid = start({"logcat", "S"}, output);
    ASSERT_GT(corvanePid, 0);
    ASSERT_TRUE(eventually([&] { return fake.adbCallPids().size() == 1; }));
    ::kill(corvanePid, SIGTERM);
    EXPECT_EQ(exitStatusOf(corvanePid), 0);
    expectGone(fake.adbCallPids().at(0));
}

TEST_F(AndroidCommandLine, ScreenshotAndWiFiPrintTheirResults) {
    // The printed path starts in the fake home, since no Desktop or Pictures folder exists there,
    // and ends with the PNG's byte count.
    const std::string png = captured("screencap.png");
    fake.answer({"-s", "S", "exec-out", "screencap", "-p"}, png);
    const auto screenshot = corvane({"screenshot", "S"});
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.stderrString();
    EXPECT_TRUE(screenshot.stdoutString().starts_with((fake.home() / "Corvane-Android-").string()))
        << screenshot.stdoutString();
    EXPECT_TRUE(screenshot.stdoutString().ends_with(".png (" + std::to_string(png.size()) + " bytes)\n"))
        << screenshot.stdoutString();

    fake.answer({"-s", "S", "shell", "ip", "route"}, captured("ip-route-mobile-and-wifi.txt"));
    fake.answer({"-s", "S", "tcpip"}, captured("tcpip.txt"));
    fake.answer({"connect"}, captured("connect-success.txt"));
    const auto wifi = corvane({"wifi", "S"});
    ASSERT_EQ(wifi.exitCode, 0) << wifi.stderrString();
    EXPECT_EQ(wifi.stdoutString(), "192.168.1.42:5555\n");
}
