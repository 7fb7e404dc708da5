/*
 * Tests QuorProcessRunner::run, which starts an executable with arguments, an optional working
 * directory and added environment entries. It reads standard output and error while the child
 * runs, then returns the exit code with the captured bytes or throws. A failed start arrives as
 * std::system_error, while cancellation through a shared QuorProcessCancellation token and the
 * time limit throw QuorProcessError. The fixture counts open descriptors and checks for unreaped
 * children around each test, so every outcome must close its pipes and reap the child. onOutput
 * receives decoded text as it arrives, and StepGate pauses child scripts so chunks split at chosen
 * bytes.
 */
#include "kit/process/QuorProcessRunner.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "kit/process/ProcessTestSupport.hpp"
#include "kit/process/QuorTimeLimitedRun.hpp"

namespace corvane {
namespace {

using testing::hasNoChildren;
using testing::openDescriptorCount;
using testing::StepGate;
using testing::TempDir;

// The script is one argument to /bin/sh -c, so tests can use pipes, traps and redirections.
QuorProcessRequest shell(const std::string& script) {
    QuorProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", script};
    return request;
}

// "1\n2\n...\nN\n", what `seq 1 N` prints.
std::string sequence(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\n";
    return s;
}

// Every run, whatever its outcome, leaves no descriptor and no child behind.
// The kind of QuorProcessError the run throws; none (and a test failure) when it returns.
std::optional<QuorProcessError::Kind> failureKind(const QuorProcessRequest& request) {
    // Only QuorProcessError is caught; any other exception leaves the test through this helper.
    try {
        QuorProcessRunner::run(request);
    } catch (const QuorProcessError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

class ProcessRunnerTest : public ::testing::Test {
protected:
    // The baseline is taken after gtest's own setup, so only descriptors opened by the test body
    // count; TempDirs in the body are destroyed before TearDown.
    void SetUp() override { descriptorsBefore_ = openDescriptorCount(); }
    void TearDown() override {
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore_) << "a descriptor leaked";
        // waitpid(-1, ..., WNOHANG) fails with ECHILD only when no child exists at all, so an
        // exited but unreaped child also fails this check.
        EXPECT_TRUE(hasNoChildren()) << "a child was left unreaped";
    }

private:
    int descriptorsBefore_ = 0;
};

TEST_F(ProcessRunnerTest, SilentSuccessYieldsEmptyOutput) {
    const auto result = QuorProcessRunner::run(shell("exit 0"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutBytes, "");
    EXPECT_EQ(result.stderrBytes, "");
    EXPECT_EQ(result.stdoutString(), "");
}

TEST_F(ProcessRunnerTest, ExitStatusIsReturnedNotThrown) {
    // Exit code 3 comes back in the result; run does not throw for a non-zero status.
    const auto result = QuorProcessRunner::run(shell("echo out; echo err >&2; exit 3"));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.stdoutString(), "out\n");
    EXPECT_EQ(result.stderrString(), "err\n");
}

TEST_F(ProcessRunnerTest, SignalledChildReportsTheSignalNumber) {
    // $$ is the shell's own pid, so the shell dies of the signal, and exitCode then holds that
    // signal's number.
    EXPECT_EQ(QuorProcessRunner::run(shell("kill -KILL $$")).exitCode, SIGKILL);
    EXPECT_EQ(QuorProcessRunner::run(shell("kill -TERM $$")).exitCode, SIGTERM);
}

TEST_F(ProcessRunnerTest, ChildStartsWithDefaultSignalHandling) {
    // An application that ignores SIGPIPE must not pass that on: `yes | head`
    // only ends because `yes` dies of SIGPIPE.
    struct sigaction ignore {}, previous{};
    // An ignored signal stays ignored across exec, so the runner has to reset SIGPIPE in the
    // child. The old handler is put back before the checks, so a failed expectation cannot leave
    // it changed.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const auto result = QuorProcessRunner::run(shell("yes | head -n 2"));
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutString(), "y\ny\n");
}

TEST_F(ProcessRunnerTest, ArgumentsArePassedWithoutShellOrQuoting) {
    QuorProcessRequest request;
    request.executable = "/usr/bin/printf";
    // printf reuses its format for each argument, so each argument becomes one bracketed field.
    // The empty one shows as [], while $HOME, * and the quotes arrive literally, so no shell
    // expanded them.
    request.arguments = {"[%s]", "a b", "", "$HOME", "*", "'q\"", "ünï"};
    EXPECT_EQ(QuorProcessRunner::run(request).stdoutString(), "[a b][][$HOME][*]['q\"][ünï]");
}

TEST_F(ProcessRunnerTest, StandardInputIsAtEndOfFile) {
    QuorProcessRequest request;
    // cat with no arguments reads standard input; finishing at once with no output shows the
    // child's input is at end of file, not the test's own input.
    request.executable = "/bin/cat";
    const auto result = QuorProcessRunner::run(request);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutBytes, "");
}

TEST_F(ProcessRunnerTest, WorkingDirectoryIsUsedWhenGiven) {
    TempDir dir;
    QuorProcessRequest request;
    request.executable = "/bin/pwd";
    request.workingDirectory = dir.path();
    EXPECT_EQ(QuorProcessRunner::run(request).stdoutString(), dir.path().string() + "\n");
}

TEST_F(ProcessRunnerTest, EnvironmentEntriesAreAddedToTheInheritedOnes) {
    ::setenv("CORVANE_TEST_INHERITED", "kept", 1);
    ::setenv("CORVANE_TEST_REPLACED", "old", 1);
    // Without request.environment the child sees the inherited values, and the unset
    // CORVANE_TEST_ADDED gives an empty field.
    auto request = shell("printf '%s|%s|%s' \"$CORVANE_TEST_INHERITED\" \"$CORVANE_TEST_REPLACED\" \"$CORVANE_TEST_ADDED\"");
    EXPECT_EQ(QuorProcessRunner::run(request).stdoutString(), "kept|old|");

    // The map overrides an inherited name and adds a new one, whose value a=b arrives whole.
    request.environment = std::map<std::string, std::string>{{"CORVANE_TEST_REPLACED", "new"}, {"CORVANE_TEST_ADDED", "a=b"}};
    EXPECT_EQ(QuorProcessRunner::run(request).stdoutString(), "kept|new|a=b");
    ::unsetenv("CORVANE_TEST_INHERITED");
    ::unsetenv("CORVANE_TEST_REPLACED");
}

TEST_F(ProcessRunnerTest, CaptureIsBoundedAsRequested) {
    // A 32768-byte tail of these 108894 bytes starts at offset 76126.
    const std::string big = sequence(20000);  // 108894 bytes
    ASSERT_GT(big.size(), 100000u);
    auto request = shell("seq 1 20000; seq 1 20000 >&2");

    request.captureFullStdout = true;
    auto result = QuorProcessRunner::run(request);
    EXPECT_EQ(result.stdoutBytes, big);
    // Even with captureFullStdout set, stderr keeps only its last 32768 bytes.
    EXPECT_EQ(result.stderrBytes, big.substr(big.size() - 32768));

    request.captureFullStdout = false;
    result = QuorProcessRunner::run(request);
    EXPECT_EQ(result.stdoutBytes, big.substr(big.size() - 32768));
    EXPECT_EQ(result.stderrBytes, big.substr(big.size() - 32768));
}

TEST_F(ProcessRunnerTest, LargeOutputOnBothPipesDoesNotDeadlock) {
    // Each stream exceeds a pipe's buffer, so both must be read while the child runs.
    const auto result = QuorProcessRunner::run(shell("head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; echo end"));
    EXPECT_EQ(result.stdoutBytes.size(), 3000004u);
    EXPECT_EQ(result.stderrBytes.size(), 32768u);
}

TEST_F(ProcessRunnerTest, InvalidUtf8IsCapturedAndDecodedWithReplacement) {
    // Bytes 0xFF (\377) and 0xC0 (\300) are invalid UTF-8. The raw bytes are kept, and the string
    // views put U+FFFD in place of each.
    const auto result = QuorProcessRunner::run(shell("printf 'a\\377b'; printf '\\300x' >&2"));
    // The literal is split as "a\xFF" "b" because a hex escape takes every following hex digit,
    // and b is one.
    EXPECT_EQ(result.stdoutBytes, "a\xFF" "b");
    EXPECT_EQ(result.stdoutString(), "a\uFFFD" "b");
    EXPECT_EQ(result.stderrString(), "\uFFFDx");
}

TEST_F(ProcessRunnerTest, OnOutputKeepsCharactersSplitAcrossReads) {
    // Each part is written after the one before was reported: the two halves
    // of "é" and of "€" arrive in separate reads.
    TempDir dir;
    const StepGate gate(dir.path() / "gate");
    // The child writes "caf" and the first byte of é, then waits at step 0. Next it writes the
    // rest of é, a space and two of €'s three bytes, and waits at step 1. Last it writes the final
    // byte and "!". Each split sequence reaches a separate read and must be held back until it is
    // complete.
    auto request = shell("printf 'caf\\303'; " + gate.waitCommand(0) + "; printf '\\251 \\342\\202'; " +
                         gate.waitCommand(1) + "; printf '\\254!'");
    std::string reported;
    int reports = 0;
    request.onOutput = [&](std::string_view text) {
        reported += text;
        // Only the first two reports release a step; a third release would open a pipe that no
        // child reads and block forever.
        if (++reports <= 2) gate.release();
    };
    const auto result = QuorProcessRunner::run(request);
    EXPECT_EQ(reported, "café €!");
    EXPECT_EQ(result.stdoutString(), "café €!");
}

TEST_F(ProcessRunnerTest, OnOutputReportsBothStreamsAndFlushesAnUnfinishedEnd) {
    TempDir dir;
    const StepGate gate(dir.path() / "gate");
    // The first two chunks come from stdout and then stderr. The last one holds 0xFF mid-text and
    // ends with an incomplete € (\342\202).
    auto request = shell("printf 'out\\n'; " + gate.waitCommand(0) + "; printf 'err\\n' >&2; " + gate.waitCommand(1) +
                         "; printf 'bad\\377 end\\342\\202'");
    std::vector<std::string> chunks;
    request.onOutput = [&](std::string_view text) {
        chunks.emplace_back(text);
        if (chunks.size() <= 2) gate.release();
    };
    QuorProcessRunner::run(request);
    std::string all;
    for (const auto& chunk : chunks) {
        all += chunk;
        EXPECT_FALSE(chunk.empty());
    }
    // At end of output, the held incomplete bytes come out as one U+FFFD instead of being dropped,
    // and no chunk passed to onOutput is empty.
    EXPECT_EQ(all, "out\nerr\nbad\uFFFD end\uFFFD");
}

TEST_F(ProcessRunnerTest, ChildExitEndsTheRunEvenWhenADescendantHoldsThePipes) {
    // The background sleep inherits stdout; waiting for end of file would
    // block until it ends. The run ends with the shell instead, on a pipe as
    // on a terminal.
    for (const bool terminal : {false, true}) {
        // The background sleep keeps a copy of the output's write end, so end of file would come
        // only after 30 s. echo $! prints its pid for the check below.
        auto request = shell("sleep 30 & echo $!");
        request.stdoutTerminal = terminal;
        const auto result = QuorProcessRunner::run(request);
        // std::stol stops at the trailing newline of the echoed pid.
        const pid_t daemon = static_cast<pid_t>(std::stol(result.stdoutString()));
        // Signal 0 only tests that the process exists, so success means run returned while the
        // sleep was alive. The sleep is the shell's child, not this process's, so the fixture's
        // child check is unaffected.
        EXPECT_EQ(::kill(daemon, 0), 0) << "the run waited for the descendant; terminal: " << terminal;
        ::kill(daemon, SIGKILL);
    }
}

TEST_F(ProcessRunnerTest, LaunchFailureCarriesTheErrno) {
    TempDir dir;
    const auto plain = dir.write("plain.sh", "#!/bin/sh\necho hi\n");
    // A missing working directory gives ENOENT even though /bin/true exists, so a failed chdir in
    // the child is reported with its errno. plain.sh is written without a mode argument and is
    // expected to have no execute bits, hence EACCES.
    const struct {
        std::filesystem::path executable;
        std::optional<std::filesystem::path> workingDirectory;
        int expected;
    } cases[] = {
        {dir.path() / "missing", std::nullopt, ENOENT},
        {plain, std::nullopt, EACCES},
        {"/bin/true", dir.path() / "no-such-folder", ENOENT},
    };
    for (const auto& c : cases) {
        QuorProcessRequest request;
        request.executable = c.executable;
        request.workingDirectory = c.workingDirectory;
        try {
            QuorProcessRunner::run(request);
            ADD_FAILURE() << c.executable << " launched";
        } catch (const std::system_error& e) {
            // The errno of the failed start is the std::system_error's code value.
            EXPECT_EQ(e.code().value(), c.expected) << c.executable << ": " << e.what();
        }
    }
}

TEST_F(ProcessRunnerTest, TokenCancelledBeforeTheRunStartsNothing) {
    TempDir dir;
    const auto marker = dir.path() / "started";
    auto request = shell("touch '" + marker.string() + "'");
    request.cancellation = std::make_shared<QuorProcessCancellation>();
    request.cancellation->cancel();
    EXPECT_EQ(failureKind(request), QuorProcessError::Kind::cancelled);
    // The missing marker shows the shell never ran, and the fixture confirms no child exists.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ProcessRunnerTest, CancelDuringTheRunTerminatesTheChild) {
    // exec replaces the shell with sleep, so the signal reaches the sleep itself and nothing
    // outlives it.
    auto request = shell("echo ready; exec sleep 30");
    auto token = std::make_shared<QuorProcessCancellation>();
    request.cancellation = token;
    request.onOutput = [&](std::string_view text) {
        // The cancel comes from inside onOutput, on the same thread that is running run.
        if (text.find("ready") != std::string_view::npos) token->cancel();
    };
    EXPECT_EQ(failureKind(request), QuorProcessError::Kind::cancelled);
    EXPECT_TRUE(token->isCancelled());
}

TEST_F(ProcessRunnerTest, CancelFromAnotherThreadTerminatesTheChild) {
    auto request = shell("echo ready; exec sleep 30");
    auto token = std::make_shared<QuorProcessCancellation>();
    request.cancellation = token;
    // The other thread cancels once the child runs, told so by its first output.
    std::promise<void> running;
    request.onOutput = [&](std::string_view text) {
        // Tells the canceller thread that the child is running; a promise can be fulfilled only
        // once.
        if (text.find("ready") != std::string_view::npos) running.set_value();
    };
    // The future is moved into the thread, which waits on it, so the cancel cannot come before the
    // child starts; join follows once run has thrown.
    std::thread canceller([token, started = running.get_future()] {
        started.wait();
        token->cancel();
    });
    EXPECT_EQ(failureKind(request), QuorProcessError::Kind::cancelled);
    canceller.join();
}

// A child that traps SIGTERM gets the grace and then SIGKILL: neither a cancel
// nor the time limit can be outlasted. The scripts end by themselves after
// 30 s or more, so a runner without the escalation fails on the time taken;
// the upper bounds leave a loaded machine ample room below that.
constexpr const char* kTrapsTerm = "trap 'echo term' TERM; echo ready; for i in $(seq 600); do sleep 0.05; done";

// steady_clock keeps these durations free of wall-clock changes.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ProcessRunnerTest, CancelKillsAChildThatTrapsTermAfterTheGrace) {
    // kTrapsTerm prints "term" on SIGTERM and keeps looping for 600 × 0.05 s = 30 s, so only
    // SIGKILL ends it early.
    auto request = shell(kTrapsTerm);
    auto token = std::make_shared<QuorProcessCancellation>();
    request.cancellation = token;
    std::string output;
    request.onOutput = [&](std::string_view text) {
        output += text;
        if (text.find("ready") != std::string_view::npos) token->cancel();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureKind(request), QuorProcessError::Kind::cancelled);
    const double seconds = secondsSince(start);
    // "term" in the output shows that SIGTERM came first and that output was still read after it.
    EXPECT_NE(output.find("term"), std::string::npos) << "SIGTERM came first";
    // At least 1.9 s between cancel and end means SIGKILL followed a grace period, not at once.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 20.0);
}

TEST_F(ProcessRunnerTest, TimeLimitEscalatesFromTermToKill) {
    // The first script dies at SIGTERM about 0.3 s in. The other two survive SIGTERM and end only
    // at 0.3 s plus the grace, about 2.2 s. trap '' TERM makes the shell ignore SIGTERM, and the
    // sleep inherits that across exec.
    const struct {
        const char* script;
        double atLeast;
        double below;
    } cases[] = {
        {"exec sleep 30", 0.3, 1.9},  // ends at SIGTERM
        {kTrapsTerm, 2.2, 20.0},       // outlives SIGTERM, not SIGKILL
        {"trap '' TERM; exec sleep 60", 2.2, 20.0},
    };
    for (const auto& c : cases) {
        auto request = shell(c.script);
        request.timeLimit = std::chrono::milliseconds(300);
        const auto start = std::chrono::steady_clock::now();
        try {
            QuorProcessRunner::run(request);
            ADD_FAILURE() << c.script << ": no error";
        } catch (const QuorProcessError& e) {
            EXPECT_EQ(e.kind(), QuorProcessError::Kind::timedOut) << c.script;
            // For a timeout, code() holds the limit in milliseconds, here 300.
            EXPECT_EQ(e.code(), 300);
        }
        const double seconds = secondsSince(start);
        EXPECT_GE(seconds, c.atLeast) << c.script;
        EXPECT_LT(seconds, c.below) << c.script;
    }
}

// The caller's own error replaces the timeout; other outcomes pass unchanged.
TEST_F(ProcessRunnerTest, RunWithinTurnsOnlyTheTimeoutIntoTheCallersError) {
    // runWithinTimeLimit passes the limit in seconds as text, "0.3" for 300 ms, and the exception
    // thrown here replaces the timeout error.
    const auto tooSlow = [](const std::string& seconds) { throw std::runtime_error("no answer within " + seconds + " s"); };
    try {
        runWithinTimeLimit(shell("exec sleep 30"), std::chrono::milliseconds(300), tooSlow);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no answer within 0.3 s");
    }
    // A run that ends in time returns its result, exit code 3 included, without calling tooSlow.
    EXPECT_EQ(runWithinTimeLimit(shell("echo done; exit 3"), std::chrono::seconds(20), tooSlow).exitCode, 3);
    auto cancelled = shell("exit 0");
    // A token cancelled beforehand still ends in QuorProcessError cancelled, untranslated.
    cancelled.cancellation = std::make_shared<QuorProcessCancellation>();
    cancelled.cancellation->cancel();
    try {
        runWithinTimeLimit(cancelled, std::chrono::seconds(20), tooSlow);
        ADD_FAILURE() << "no error";
    } catch (const QuorProcessError& e) {
        EXPECT_EQ(e.kind(), QuorProcessError::Kind::cancelled);
    }
}

TEST_F(ProcessRunnerTest, ARunWithinItsTimeLimitIsUntouched) {
    // 0.1 s is far inside the 20 s limit, so output and exit code 4 come back as if no limit were
    // set.
    auto request = shell("sleep 0.1; echo done; exit 4");
    request.timeLimit = std::chrono::seconds(20);
    const auto result = QuorProcessRunner::run(request);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.stdoutString(), "done\n");
}

TEST_F(ProcessRunnerTest, CancelAfterTheRunIsHarmless) {
    auto request = shell("echo done");
    auto token = std::make_shared<QuorProcessCancellation>();
    request.cancellation = token;
    EXPECT_EQ(QuorProcessRunner::run(request).stdoutString(), "done\n");
    // Cancelling after run has returned raises nothing, and the token still records the cancel.
    token->cancel();
    EXPECT_TRUE(token->isCancelled());
}

TEST_F(ProcessRunnerTest, ThrowingCallbackStillKillsAndReapsTheChild) {
    auto request = shell("echo go; exec sleep 30");
    // The throw comes on the first output while the child sleeps. TearDown then checks that the
    // child was killed and reaped and its pipes closed anyway.
    request.onOutput = [](std::string_view) { throw std::runtime_error("observer failed"); };
    EXPECT_THROW(QuorProcessRunner::run(request), std::runtime_error);
}

// A tool that draws progress only on a terminal (adb) gets one on standard
// output: raw, wide, with a terminal type; the other streams stay as they are.
QuorProcessRequest onTerminal(const std::string& script) {
    auto request = shell(script);
    request.stdoutTerminal = true;
    return request;
}

TEST_F(ProcessRunnerTest, TerminalOnStandardOutputOnly) {
    ::unsetenv("TERM");
    // "ptp vt100" means fds 0 and 2 are not terminals while fd 1 is, and TERM, unset beforehand,
    // became vt100. stty reads the terminal on its standard input, hence the copy of fd 1 to fd 3.
    // It reports 50 rows, 512 columns and -opost, so output processing is off and "\n" is not
    // turned into "\r\n".
    const auto result = QuorProcessRunner::run(onTerminal(
        "for fd in 0 1 2; do if [ -t $fd ]; then printf 't'; else printf 'p'; fi; done; echo \" $TERM\"; "
        "exec 3>&1; stty size <&3; stty -a <&3 | grep -o -- '-opost'; printf 'a\\nb\\r\\n\\033[K\\r\\n'; echo err >&2"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutBytes, "ptp vt100\n50 512\n-opost\na\nb\r\n\x1b[K\r\n") << "bytes arrive as written";
    EXPECT_EQ(result.stderrString(), "err\n");

    // A terminal type the caller names is kept; without the option, nothing changes.
    auto named = onTerminal("echo \"$TERM\"");
    // A TERM given by the caller replaces vt100.
    named.environment = std::map<std::string, std::string>{{"TERM", "xterm"}};
    EXPECT_EQ(QuorProcessRunner::run(named).stdoutString(), "xterm\n");
    // Without stdoutTerminal, standard output is a pipe and [ -t 1 ] fails.
    EXPECT_EQ(QuorProcessRunner::run(shell("[ -t 1 ] || echo pipe")).stdoutString(), "pipe\n");
}

TEST_F(ProcessRunnerTest, TerminalOutputIsCompleteAndBoundedAsRequested) {
    // The last bytes, written just before the child exits, are never lost.
    for (int i = 0; i < 50; ++i) {
        std::string reported;
        auto request = onTerminal("printf '[ 10%%] x\\r'; printf 'last line'");
        request.onOutput = [&](std::string_view text) { reported += text; };
        const auto result = QuorProcessRunner::run(request);
        ASSERT_EQ(result.stdoutBytes, "[ 10%] x\rlast line") << "run " << i;
        ASSERT_EQ(reported, result.stdoutBytes);
    }
    const std::string big = sequence(20000);
    auto request = onTerminal("seq 1 20000; seq 1 20000 >&2");
    // Nothing sets captureFullStdout here, yet the whole stdout is kept. Setting it to false cuts
    // stdout to the same 32768-byte tail as stderr.
    EXPECT_EQ(QuorProcessRunner::run(request).stdoutBytes, big);
    request.captureFullStdout = false;
    const auto result = QuorProcessRunner::run(request);
    EXPECT_EQ(result.stdoutBytes, big.substr(big.size() - 32768));
    EXPECT_EQ(result.stderrBytes, big.substr(big.size() - 32768));
}

TEST_F(ProcessRunnerTest, TerminalRunsStopOnCancelAndTimeLimit) {
    auto request = onTerminal("echo ready; exec sleep 30");
    auto token = std::make_shared<QuorProcessCancellation>();
    request.cancellation = token;
    request.onOutput = [&](std::string_view text) {
        if (text.find("ready") != std::string_view::npos) token->cancel();
    };
    // One start time covers both runs, so the cancel and the time limit together must finish under
    // 20 s.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureKind(request), QuorProcessError::Kind::cancelled);
    auto limited = onTerminal(kTrapsTerm);
    limited.timeLimit = std::chrono::milliseconds(300);
    // kTrapsTerm survives SIGTERM on a terminal too, so this timeout also needs the SIGKILL step.
    EXPECT_EQ(failureKind(limited), QuorProcessError::Kind::timedOut);
    EXPECT_LT(secondsSince(start), 20.0);
}

TEST(ProcessErrorTest, Descriptions) {
    // A non-zero exit is described by its stderr with the trailing newline trimmed. Stderr that is
    // empty or only whitespace gives "Process exited with code N." instead, and these texts are
    // the same in both languages. what() matches the English text, and 2500 ms is shown as 2.5
    // seconds.
    const struct {
        QuorProcessError error;
        std::string english;
        std::string turkish;
    } cases[] = {
        {QuorProcessError::binaryNotFound("adb"), "Required executable 'adb' was not found.", "Gerekli 'adb' aracı bulunamadı."},
        {QuorProcessError::nonZeroExit(2, "  \t\n"), "Process exited with code 2.", "Process exited with code 2."},
        {QuorProcessError::nonZeroExit(-1, ""), "Process exited with code -1.", "Process exited with code -1."},
        {QuorProcessError::nonZeroExit(1, "error: device offline\n"), "error: device offline", "error: device offline"},
        {QuorProcessError::cancelled(), "Operation cancelled.", "İşlem iptal edildi."},
        {QuorProcessError::timedOut(std::chrono::milliseconds(2500)), "The tool did not finish within 2.5 seconds.",
         "Araç 2.5 saniye içinde bitmedi."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(QuorLanguage::en), c.english);
        EXPECT_EQ(c.error.errorDescription(QuorLanguage::tr), c.turkish);
        EXPECT_EQ(std::string(c.error.what()), c.english);
    }
}

TEST(ProcessErrorTest, PayloadsAreKept) {
    const auto missing = QuorProcessError::binaryNotFound("scrcpy");
    EXPECT_EQ(missing.kind(), QuorProcessError::Kind::binaryNotFound);
    EXPECT_EQ(missing.name(), "scrcpy");
    const auto failed = QuorProcessError::nonZeroExit(7, "boom");
    EXPECT_EQ(failed.kind(), QuorProcessError::Kind::nonZeroExit);
    EXPECT_EQ(failed.code(), 7);
    // stderrText returns the text as given, not the description built from it.
    EXPECT_EQ(failed.stderrText(), "boom");
}

}  // namespace
}  // namespace corvane
