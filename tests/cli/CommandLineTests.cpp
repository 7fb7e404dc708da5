// The command line as a whole: exit statuses, "did you mean", help, version,
// adb's and scrcpy's own reasons on standard error.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CommandLineHarness.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::testing {
namespace {

// One command line, the status it must end with, and a piece its standard error must contain; an
// empty piece means standard error must be empty.
struct ExitCase {
    std::vector<std::string> arguments;
    int status;
    std::string errorPart;  // a part of standard error
};

// Runs each case against the fake adb and checks the status, the message and that standard error
// holds at most one line.
TEST(CommandLineTest, ExitStatusesAndMessages) {
    CommandLineFakes fakes;
    // The fake adb fails the key event for device S with status 1 and this stderr, which corvane
    // is expected to pass on.
    fakes.answer({"-s", "S", "shell", "input", "keyevent"}, "", 1, "error: device 'S' not found\n");
    // Status 2 covers usage errors, often with a "did you mean" suggestion; status 1 covers
    // failures reported by adb or by parsing the address; status 0 the version and help runs.
    const std::vector<ExitCase> cases{
        {{"devcies"}, 2, "corvane: unknown command 'devcies'; did you mean 'devices'?\n"},
        {{"screenshto"}, 2, "did you mean 'screenshot'?"},
        {{"mobile", "lss"}, 2, "corvane: unknown command 'lss'; did you mean 'ls'?\n"},
        {{"devices", "--jsn"}, 2, "corvane: unknown option '--jsn'; did you mean '--json'?\n"},
        {{"qqqqqqqq"}, 2, "corvane: unknown command 'qqqqqqqq' (see corvane --help)\n"},
        {{"help", "devcies"}, 2, "did you mean 'devices'?"},
        {{"key", "-s", "S"}, 2, "corvane: KEY is required"},
        {{"key", "-s", "S", "volume_up"}, 2, "corvane: unknown key \"volume_up\"; did you mean 'volume-up'?\n"},
        {{"key", "-s", "S", "Volume-Upp"}, 2, "did you mean 'volume-up'?"},
        {{"key", "-s", "S", "eject"}, 2, "corvane: unknown key \"eject\" (known: home, back, "},
        {{"mirror", "-s", "S", "--preset", "fastest"}, 2, "corvane: "},
        {{"mirror", "-s", "S", "--preset", "low-latency-wify"}, 2, "did you mean 'low-latency-wifi'?"},
        {{"history", "bogus"}, 2, "corvane: "},
        {{"history", "notificatons"}, 2, "did you mean 'notifications'?"},
        {{"key", "-s", "S", "home"}, 1, "error: device 'S' not found"},
        {{"connect", "192.168.1.42:70000"}, 1, "Invalid IP:Port address"},
        {{"-V"}, 0, ""},
        {{"help", "mobile", "ls"}, 0, ""},
    };
    // Each case starts a fresh process with no extra environment.
    for (const auto& c : cases) {
        const auto result = fakes.corvane(c.arguments);
        // Control characters in standard error are escaped so failure messages print readably.
        const std::string shown = text::escapeControlCharacters(result.stderrString());
        EXPECT_EQ(result.exitCode, c.status) << c.arguments.front() << " " << shown;
        if (c.errorPart.empty())
            EXPECT_EQ(result.stderrString(), "") << c.arguments.front();
        else
            EXPECT_NE(result.stderrString().find(c.errorPart), std::string::npos) << shown;
        // An error is one line.
        EXPECT_LE(std::count(result.stderrBytes.begin(), result.stderrBytes.end(), '\n'), 1) << shown;
    }
}

// Checks the root help's sections and environment variables, that "help" prints the same text, and
// that every command's help stays within 80 columns and contains examples.
TEST(CommandLineTest, HelpForEveryCommandFitsEightyColumnsWithExamples) {
    CommandLineFakes fakes;
    const auto root = fakes.corvane({"--help"});
    ASSERT_EQ(root.exitCode, 0);
    for (const char* part : {"Examples:", "Environment:", "CORVANE_TOOL_DIRS", "ANDROID_SERIAL", "ANDROID_HOME",
                             "CORVANE_PIN", "CORVANE_TOKEN"})
        EXPECT_NE(root.stdoutString().find(part), std::string::npos) << part;
    EXPECT_EQ(fakes.corvane({"help"}).stdoutString(), root.stdoutString());

    // The empty entry stands for the root command; help is requested by appending --help to each
    // word list.
    const std::vector<std::vector<std::string>> commands{
        {},         {"serve"},          {"devices"},         {"pair"},          {"connect"},      {"wifi"},
        {"screenshot"}, {"key"},        {"install"},         {"push"},          {"pull"},         {"logcat"},
        {"mirror"}, {"displays"},       {"mobile", "ls"},    {"mobile", "pull"}, {"mobile", "backup"},
        {"backups"}, {"backups", "export"}};
    for (auto command : commands) {
        // Names the failing command in messages; the last word is enough to tell them apart.
        const std::string name = command.empty() ? "corvane" : command.back();
        command.push_back("--help");
        const auto help = fakes.corvane(command);
        ASSERT_EQ(help.exitCode, 0) << name;
        // Width is measured with text::characterCount, not the byte size of the line.
        for (const auto line : text::splitLines(help.stdoutString()))
            EXPECT_LE(text::characterCount(line), 80u) << name << ": " << line;
        // The Examples heading must be followed directly by an indented corvane example.
        EXPECT_NE(help.stdoutString().find("Examples:\n  corvane"), std::string::npos) << name;
    }
    // The hyphenated names are what help lists.
    EXPECT_NE(fakes.corvane({"key", "--help"}).stdoutString().find("volume-up"), std::string::npos);
    EXPECT_NE(fakes.corvane({"mirror", "--help"}).stdoutString().find("low-latency-wifi"), std::string::npos);
    EXPECT_NE(fakes.corvane({"key", "--help"}).stdoutString().find("Usage: corvane key [OPTIONS] [SERIAL] KEY"),
              std::string::npos);
}

// adb's and scrcpy's own messages reach standard error, followed by a line naming the tool and its
// exit status, with nothing on standard output.
TEST(CommandLineTest, LogcatAndMirrorFailuresCarryTheToolsOwnReason) {
    CommandLineFakes fakes;
    fakes.listDevices({"S"});
    // adb's stderr comes first, then corvane's own closing line.
    fakes.answer({"-s", "S", "logcat"}, "", 1, "error: device offline\n");
    const auto logcat = fakes.corvane({"logcat"});
    EXPECT_EQ(logcat.exitCode, 1);
    EXPECT_EQ(logcat.stdoutString(), "");
    EXPECT_EQ(logcat.stderrString(), "error: device offline\nadb logcat ended with status 1.\n");

    // scrcpy's own words are passed through, control characters made visible.
    fakes.removeTool("scrcpy");
    {
        // The script writes an info line to stdout and an error with an escape sequence to stderr;
        // the block closes the stream before the file is made executable and run.
        std::ofstream script(fakes.tools() / "scrcpy");
        script << "#!/bin/bash\necho 'INFO: scrcpy 2.4'\necho $'ERROR: Could not open video stream \\e[1m' >&2\nexit 1\n";
    }
    // Without execute permission the fake scrcpy could not be started.
    std::filesystem::permissions(fakes.tools() / "scrcpy", std::filesystem::perms::owner_all);
    const auto mirror = fakes.corvane({"mirror"});
    EXPECT_EQ(mirror.exitCode, 1);
    EXPECT_EQ(mirror.stdoutString(), "");
    const std::string errors = mirror.stderrString();
    // scrcpy's standard output also ends up on corvane's standard error, and the escape character
    // shows as \x1b.
    EXPECT_NE(errors.find("INFO: scrcpy 2.4\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ERROR: Could not open video stream \\x1b[1m\n"), std::string::npos) << errors;
    EXPECT_TRUE(errors.ends_with("scrcpy ended with status 1.\n")) << errors;
}

TEST(CommandLineTest, PairAgainstAnAdbTooOldToPairSaysSo) {
    CommandLineFakes fakes;
    // This is the usage text an old adb prints for an unknown pair command; corvane must recognise
    // it and replace it with one line of advice.
    fakes.answer({"pair"}, "", 1,
                 "adb: usage: unknown command pair\nAndroid Debug Bridge version 1.0.39\nVersion 1:8.1.0+r23-5\n"
                 "Installed as /usr/lib/android-sdk/platform-tools/adb\n\nglobal options:\n -a  listen on all network "
                 "interfaces, not just localhost\n");
    const auto result = fakes.corvane({"pair", "192.168.1.42:37123", "482913"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.stderrString(), "corvane: this adb cannot pair; install platform-tools 30 or newer\n");
}

}  // namespace
}  // namespace corvane::testing
