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

// adb pushing a file: three redraws of progress, then its result line.
constexpr const char* kPushScript =
    "printf '[ 10%%] /sdcard/Download/big.bin\\r'; sleep 0.2\n"
    "printf '[ 50%%] /sdcard/Download/big.bin\\r'; sleep 0.2\n"
    "printf '[100%%] /sdcard/Download/big.bin\\r'\n"
    "echo 'big.bin: 1 file pushed, 0 skipped. 35.2 MB/s (2048 bytes in 0.001s)'\n";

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

TEST(ProgressTerminalTest, CtrlCDuringAPullRemovesItsStagingFolder) {
    CommandLineFakes fakes;
    // adb writes part of the file, then hangs until it is stopped.
    fakes.script({"-s", "S", "pull"}, "printf '[ 10%%] /sdcard/big.bin\\r'; printf partial > \"$5\"; exec sleep 30\n");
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
