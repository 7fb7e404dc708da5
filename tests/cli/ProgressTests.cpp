// Progress of long work: drawn on a terminal's standard error only, never on
// standard output; Ctrl-C during a pull.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "CommandLineHarness.hpp"

namespace corvane::testing {
namespace {

// adb pushing a file: three redraws of progress (drawn only for a terminal, as
// the real adb does), then its result line.
constexpr const char* kPushScript =
    "adb_progress '[ 10%] /sdcard/Download/big.bin'; sleep 0.2\n"
    "adb_progress '[ 50%] /sdcard/Download/big.bin'; sleep 0.2\n"
    "adb_progress '[100%] /sdcard/Download/big.bin'\n"
    "adb_result 'big.bin: 1 file pushed, 0 skipped. 35.2 MB/s (2048 bytes in 0.001s)'\n";

TEST(ProgressTerminalTest, RedrawsOnATerminalsStandardErrorOnly) {
    CommandLineFakes fakes;
    fakes.script({"-s", "S", "push"}, kPushScript);
    const auto file = fakes.root() / "big.bin";
    std::ofstream(file) << std::string(2048, 'x');

    const auto run = runWithTerminal({"push", "-s", "S", file.string()}, TerminalStream::error);
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(run.piped, "big.bin: 1 file pushed, 0 skipped. 35.2 MB/s (2048 bytes in 0.001s)\n");
    for (const char* redraw : {"\r 10%  204 B of 2.0 kB", "\r 50%  1.0 kB of 2.0 kB", "\r100%  2.0 kB of 2.0 kB"})
        EXPECT_NE(run.terminal.find(redraw), std::string::npos) << redraw << " in " << run.terminal;
    EXPECT_TRUE(run.terminal.ends_with("\r\x1b[K")) << "the line is cleared for the result";

    // Piped, the same push shows nothing but its result.
    const auto piped = fakes.corvane({"push", "-s", "S", file.string()});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.stdoutString(), run.piped);
    EXPECT_EQ(piped.stderrString(), "");
}

TEST(ProgressTerminalTest, NoProgressReachesATerminalOnStandardOutput) {
    CommandLineFakes fakes;
    fakes.script({"-s", "S", "push"}, kPushScript);
    const auto file = fakes.root() / "big.bin";
    std::ofstream(file) << "x";
    const auto run = runWithTerminal({"push", "-s", "S", file.string()}, TerminalStream::output);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.piped, "");  // standard error is not a terminal: no progress
    EXPECT_EQ(run.terminal.find('%'), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("1 file pushed"), std::string::npos) << run.terminal;
}

// A pull asks the device for the file's size first, so that its line shows bytes
// and rate; when the device cannot tell, adb's percentage alone.
TEST(ProgressTerminalTest, PullProgressKnowsTheSizeWhenTheDeviceTellsIt) {
    CommandLineFakes fakes;
    fakes.script({"-s", "S", "pull"}, "adb_progress '[ 50%] /sdcard/big.bin'; sleep 0.2; printf x > \"$5\"\n"
                                      "adb_result '/sdcard/big.bin: 1 file pulled, 0 skipped.'\n");
    const auto folder = fakes.root() / "pulled";
    std::filesystem::create_directories(folder);
    const std::vector<std::string> pull{"pull", "-s", "S", "/sdcard/big.bin", folder.string()};

    fakes.answer({"-s", "S", "shell", "stat"}, "81a4:2048\n");
    auto run = runWithTerminal(pull, TerminalStream::error);
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_NE(run.terminal.find("\r 50%  1.0 kB of 2.0 kB"), std::string::npos) << run.terminal;
    EXPECT_EQ(run.piped, (folder / "big.bin").string() + "\n");
    EXPECT_EQ(fakes.adbCalls().at(0), (std::vector<std::string>{"-s", "S", "shell", "stat", "-L", "-c", "%f:%s", "--",
                                                                "'/sdcard/big.bin'"}));

    fakes.answer({"-s", "S", "shell", "stat"}, "", 1, "stat: unknown option -- c\n");
    run = runWithTerminal(pull, TerminalStream::error);
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_NE(run.terminal.find("\r 50%"), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find(" of "), std::string::npos) << run.terminal;
}

TEST(ProgressTerminalTest, CtrlCDuringAPullRemovesItsStagingFolder) {
    CommandLineFakes fakes;
    // adb writes part of the file, then hangs until it is stopped.
    fakes.script({"-s", "S", "pull"}, "adb_progress '[ 10%] /sdcard/big.bin'; printf partial > \"$5\"; exec sleep 30\n");
    const auto folder = fakes.root() / "pulled";
    std::filesystem::create_directories(folder);
    const auto staged = [&] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().filename() == "big.bin") return true;
        return false;
    };
    const auto run = runWithTerminal({"pull", "-s", "S", "/sdcard/big.bin", folder.string()}, TerminalStream::error,
                                     [&](pid_t pid, const TerminalRun&) {
                                         if (!staged()) return false;
                                         ::kill(pid, SIGINT);
                                         return true;
                                     });
    EXPECT_EQ(run.status, 130) << run.terminal;
    EXPECT_NE(run.terminal.find("corvane: stopped"), std::string::npos) << run.terminal;
    EXPECT_EQ(run.piped, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "staging left behind";
}

}  // namespace
}  // namespace corvane::testing
