/*
 * Tests AndroidLogLineAssembler, which turns arbitrary byte chunks into trimmed, non-empty lines.
 * feed returns each line completed so far and holds back the rest, including a split UTF-8
 * sequence. finish flushes what is held, and pendingBytes reports its size. An optional byte bound
 * forces out an overlong line early.
 */
#include <gtest/gtest.h>

#include "core/android/AndroidLogLineAssembler.hpp"

using corvane::AndroidLogLineAssembler;
using Lines = std::vector<std::string>;

TEST(AndroidLogLineAssembler, KeepsALineSplitAcrossReadsForTheNextRead) {
    AndroidLogLineAssembler assembler;
    EXPECT_EQ(assembler.feed("03-15 10:42:01.123 I/Act"), Lines{});
    EXPECT_EQ(assembler.feed("ivityManager: Start\n03-15 10:42:02.001 W/Sys"),
              Lines{"03-15 10:42:01.123 I/ActivityManager: Start"});
    EXPECT_EQ(assembler.feed("tem: done\n"), Lines{"03-15 10:42:02.001 W/System: done"});
    EXPECT_EQ(assembler.finish(), Lines{});
}

TEST(AndroidLogLineAssembler, KeepsAUTF8CharacterSplitAcrossReads) {
    AndroidLogLineAssembler assembler;
    const std::string line = "D/Corvane: \u00E7al\u0131\u015F\u0131yor \u2713\n";
    // Adding 1 to the start of the three-byte check mark leaves one byte in the first chunk and
    // two in the second.
    const auto cut = line.find("\u2713") + 1;  // inside the three bytes of the check mark
    EXPECT_EQ(assembler.feed(line.substr(0, cut)), Lines{});
    EXPECT_EQ(assembler.feed(line.substr(cut)), Lines{"D/Corvane: \u00E7al\u0131\u015F\u0131yor \u2713"});
}

TEST(AndroidLogLineAssembler, TrimsDropsEmptyLinesAndHandlesCRLF) {
    AndroidLogLineAssembler assembler;
    // A lone CR ends a line at once. The LF that follows then produces an empty line, which is
    // dropped along with the whitespace-only one.
    EXPECT_EQ(assembler.feed("  a  \r"), (Lines{"a"}));
    EXPECT_EQ(assembler.feed("\n\n\t\nb\r\nc"), (Lines{"b"}));
    EXPECT_EQ(assembler.finish(), Lines{"c"});
    EXPECT_EQ(assembler.pendingBytes(), 0u);
}

TEST(AndroidLogLineAssembler, FlushesTheTailAtTheEndAndRepairsBadBytes) {
    AndroidLogLineAssembler assembler;
    EXPECT_EQ(assembler.feed("whole\nhalf \xff"), Lines{"whole"});
    // The invalid 0xFF byte becomes U+FFFD when the tail is flushed.
    EXPECT_EQ(assembler.finish(), Lines{"half \uFFFD"});
    // finish empties the buffer, so a second call returns nothing.
    EXPECT_EQ(assembler.finish(), Lines{});
}

TEST(AndroidLogLineAssembler, BoundsAnEndlessLineWithoutCuttingACharacter) {
    AndroidLogLineAssembler assembler(16);
    EXPECT_EQ(assembler.feed("0123456789"), Lines{});
    // 10 + 9 bytes exceed the bound: the piece is handed on, keeping the unfinished "é" byte.
    const auto lines = assembler.feed("abcdefgh\xC3");
    EXPECT_EQ(lines, Lines{"0123456789abcdefgh"});
    // Bound 16: 10 + 9 = 19 bytes, so 18 are handed out and the lead byte 0xC3 stays behind.
    EXPECT_EQ(assembler.pendingBytes(), 1u);
    // 0xA9 completes 0xC3 into "é".
    EXPECT_EQ(assembler.feed("\xA9!\n"), Lines{"\u00E9!"});
}
