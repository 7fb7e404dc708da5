/*
 * Tests QuorProgressText, which reads progress percentages from tool output and formats progress
 * figures. percentIn judges one line as a terminal shows it, after withoutEscapeSequences removes
 * control sequences. The feed method takes output in chunks that may split lines or escape
 * sequences, and keeps the unfinished line between calls. withoutProgressLines leaves only the
 * result text. figuresAt, line and byteCount turn a percentage, a known size and the elapsed time
 * into shown text.
 */
#include "kit/process/QuorProgressText.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

TEST(QuorProgressTextTest, FindsThePercentageOfProgressLines) {
    // The last percentage from 0 to 100 counts, so "12% then 80%" gives 80. "1000%" and "150%"
    // give nothing because all the digits form one number above 100. In "\x1b[50%m" the % lies
    // inside the escape sequence, and in "[ 7\x1b[K%]" removing the sequence joins 7 and %.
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
        // What a terminal shows counts, not its escape sequences.
        {"\x1b[32m[ 42%]\x1b[0m /sdcard/a\x1b[K", 42},
        {"\x1b[50%m", std::nullopt},
        {"\x1b]0;copying 80%\a[  5%] a", 5},
        {"[ 7\x1b[K%] a", 7},
    };
    for (const auto& [line, percent] : cases) EXPECT_EQ(QuorProgressText::percentIn(line), percent) << line;
}

TEST(QuorProgressTextTest, ReadsChunksThatSplitLines) {
    QuorProgressText parser;
    EXPECT_EQ(parser.feed("[ 1"), std::nullopt);
    // Each call returns the last percentage in the lines it completes or extends. Here the held "[
    // 1" and "0%] a" make "[ 10%] a", giving 10; the new partial "[ 2" has none yet.
    EXPECT_EQ(parser.feed("0%] a\r[ 2"), 10);
    EXPECT_EQ(parser.feed("0%] a\r[ 30%] a\r"), 30);
    // The only line touched is "done", so the result is nullopt.
    EXPECT_EQ(parser.feed("done\n"), std::nullopt);
    // An endless line without breaks stays bounded and finds nothing.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(parser.feed(std::string(1000, 'x')), std::nullopt);
}

// adb on a terminal: each redraw begins with "\r", the line ends with "\x1b[K"
// and only the result ends with "\n".
TEST(QuorProgressTextTest, ReadsTerminalRedrawsAsTheyAreDrawn) {
    QuorProgressText parser;
    EXPECT_EQ(parser.feed("\r[ 10%] /sdcard/a\x1b[K"), 10) << "the line being drawn counts";
    // The \r ends the pending 10% line in this call, so 10 comes back although "[ 5" has no
    // percentage yet.
    EXPECT_EQ(parser.feed("\r[ 5"), 10);
    // An escape byte cut off at the end of a chunk is held until the next chunk completes it.
    EXPECT_EQ(parser.feed("0%] /sdcard/a\x1b"), 50);
    EXPECT_EQ(parser.feed("[K\r[100%] /sdcard/a\x1b[K"), 100);
    // The \r finishes the pending 100% line here, hence 100; the next call touches only "done".
    EXPECT_EQ(parser.feed("\r/tmp/a: 1 file pushed, 0 skipped.\x1b[K\n"), 100);
    EXPECT_EQ(parser.feed("done\n"), std::nullopt);
}

TEST(QuorProgressTextTest, EscapeSequencesAreDropped) {
    // A sequence cut off at the end is dropped whole, and a lone ESC before a byte that starts no
    // sequence loses only the ESC. "\x1b" "7" is split because \x1b7 would read as one hex escape.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"a\x1b[Kb", "ab"},
        {"\x1b[1;32mgreen\x1b[0m", "green"},
        {"\x1b[?25lhidden cursor\x1b[?25h", "hidden cursor"},
        {"\x1b]0;title\adone", "done"},
        {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
        {"\x1b(Bcharset\x1b" "7\x1b" "8", "charset"},
        {"cut off \x1b[12", "cut off "},
        {"cut off \x1b]0;title", "cut off "},
        {"lone \x1b\x01 escape \x1b", "lone \x01 escape "},
        {"ünï\x1b[Kcöde", "ünïcöde"},
    };
    for (const auto& [line, shown] : cases) EXPECT_EQ(QuorProgressText::withoutEscapeSequences(line), shown) << line;
}

TEST(QuorProgressTextTest, ResultsLoseTheirProgressLines) {
    // Lines ended by \r or \n that hold a percentage are dropped, and the trailing newline of the
    // rest is trimmed.
    EXPECT_EQ(QuorProgressText::withoutProgressLines("[ 10%] /sdcard/a\r[ 90%] /sdcard/a\r[100%] /sdcard/a\r"
                                                     "a: 1 file pushed, 0 skipped.\n"),
              "a: 1 file pushed, 0 skipped.");
    EXPECT_EQ(QuorProgressText::withoutProgressLines("Performing Streamed Install\nSuccess\n"),
              "Performing Streamed Install\nSuccess");
    EXPECT_EQ(QuorProgressText::withoutProgressLines("\r[ 10%] /sdcard/a\x1b[K\r[100%] /sdcard/a\x1b[K"
                                                     "\r/tmp/a: 1 file pushed, 0 skipped.\x1b[K\n"),
              "/tmp/a: 1 file pushed, 0 skipped.");
}

TEST(QuorProgressTextTest, LinesShowWhatIsKnown) {
    // Sizes use powers of 1000 with one decimal, so 2'060'000'000 shows as 2.1 GB, and 62 s shows
    // as 1:02.
    EXPECT_EQ(QuorProgressText::line({.percent = 42,
                                      .bytes = 861'200'000,
                                      .totalBytes = 2'060'000'000,
                                      .bytesPerSecond = 35'100'000,
                                      .secondsLeft = 62}),
              " 42%  861.2 MB of 2.1 GB  35.1 MB/s  1:02 left");
    QuorProgressText::Figures percentOnly;
    percentOnly.percent = 7;
    EXPECT_EQ(QuorProgressText::line(percentOnly), "  7%");
    QuorProgressText::Figures withTimeLeft;
    withTimeLeft.percent = 100;
    withTimeLeft.secondsLeft = 3725;
    // 3725 s is 1 h 2 min 5 s, so hours appear as 1:02:05. The percentage is padded to four
    // characters, as in "  7%".
    EXPECT_EQ(QuorProgressText::line(withTimeLeft), "100%  1:02:05 left");
    EXPECT_EQ(QuorProgressText::byteCount(999), "999 B");
    EXPECT_EQ(QuorProgressText::byteCount(1000), "1.0 kB");
}

// Bytes follow the percentage of a known size; rate and time left only after half a second.
TEST(QuorProgressTextTest, FiguresFollowThePercentageAndTheTime) {
    // bytes is 40% of 1'000'000, that is 400'000. At 0.2 s, under half a second, no rate or time
    // left is given.
    const auto early = QuorProgressText::figuresAt(40, 1'000'000, 0.2);
    EXPECT_EQ(early.bytes, 400'000);
    EXPECT_EQ(early.totalBytes, 1'000'000);
    EXPECT_EQ(early.bytesPerSecond, std::nullopt);
    EXPECT_EQ(early.secondsLeft, std::nullopt);
    const auto later = QuorProgressText::figuresAt(40, 1'000'000, 2.0);
    // At 2.0 s the rate is 400'000 / 2 = 200'000 B/s, and the remaining 600'000 bytes take 3.0 s.
    EXPECT_DOUBLE_EQ(*later.bytesPerSecond, 200'000.0);
    EXPECT_DOUBLE_EQ(*later.secondsLeft, 3.0);
    const auto unsized = QuorProgressText::figuresAt(25, std::nullopt, 2.0);
    EXPECT_EQ(unsized.bytes, std::nullopt);
    // Without a size, the time left follows the percentage alone: 25% in 2 s means the other 75%
    // takes 6 s.
    EXPECT_DOUBLE_EQ(*unsized.secondsLeft, 6.0);
    EXPECT_EQ(QuorProgressText::figuresAt(100, 10, 2.0).secondsLeft, std::nullopt);
}

}  // namespace
}  // namespace corvane
