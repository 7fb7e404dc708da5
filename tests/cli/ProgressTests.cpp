// Progress of long work: read from the tools' output, drawn on a terminal's
// standard error only, never on standard output; Ctrl-C during a pull.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "CommandLineHarness.hpp"
#include "cli/ProgressText.hpp"

namespace corvane::testing {
namespace {

using cli::ProgressText;

TEST(ProgressTextTest, FindsThePercentageOfProgressLines) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases{
        {"[ 42%] /sdcard/Download/big.bin", 42},
        {"[100%] /sdcard/Download/big.bin", 100},
        {"[  0%] x", 0},
        {"[=====          ] 37% Finished", 37},
        {"Receiving files 12% then 80%", 80},
        {"1000% off", std::nullopt},
        {"150%", std::nullopt},
        {"big.bin: 1 file pushed, 0 skipped. 35.2 MB/s (2048 bytes in 0.001s)", std::nullopt},
        {"%", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, percent] : cases) EXPECT_EQ(ProgressText::percentIn(line), percent) << line;
}

TEST(ProgressTextTest, ReadsChunksThatSplitLines) {
    ProgressText parser;
    EXPECT_EQ(parser.feed("[ 1"), std::nullopt);
    EXPECT_EQ(parser.feed("0%] a\r[ 2"), 10);
    EXPECT_EQ(parser.feed("0%] a\r[ 30%] a\r"), 30);
    EXPECT_EQ(parser.feed("done\n"), std::nullopt);
    // An endless line without breaks stays bounded and finds nothing.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(parser.feed(std::string(1000, 'x')), std::nullopt);
}

TEST(ProgressTextTest, ResultsLoseTheirProgressLines) {
    EXPECT_EQ(ProgressText::withoutProgressLines("[ 10%] /sdcard/a\r[ 90%] /sdcard/a\r[100%] /sdcard/a\r"
                                                 "a: 1 file pushed, 0 skipped.\n"),
              "a: 1 file pushed, 0 skipped.");
    EXPECT_EQ(ProgressText::withoutProgressLines("Performing Streamed Install\nSuccess\n"),
              "Performing Streamed Install\nSuccess");
}

TEST(ProgressTextTest, LinesShowWhatIsKnown) {
    EXPECT_EQ(ProgressText::line({.percent = 42,
                                  .bytes = 861'200'000,
                                  .totalBytes = 2'060'000'000,
                                  .bytesPerSecond = 35'100'000,
                                  .secondsLeft = 62}),
              " 42%  861.2 MB of 2.1 GB  35.1 MB/s  1:02 left");
    ProgressText::Figures percentOnly;
    percentOnly.percent = 7;
    EXPECT_EQ(ProgressText::line(percentOnly), "  7%");
    ProgressText::Figures withTimeLeft;
    withTimeLeft.percent = 100;
    withTimeLeft.secondsLeft = 3725;
    EXPECT_EQ(ProgressText::line(withTimeLeft), "100%  1:02:05 left");
    EXPECT_EQ(ProgressText::byteCount(999), "999 B");
    EXPECT_EQ(ProgressText::byteCount(1000), "1.0 kB");
}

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
