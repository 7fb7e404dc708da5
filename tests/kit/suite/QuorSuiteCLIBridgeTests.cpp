/*
 * Checks three jobs of the CLI bridge: turning a tool's stdout, stderr and exit code into a
 * one-line summary; running an executable, trimming its output and stopping it after a timeout;
 * and finding the app's CLI binary. The summary test feeds a table of tuples through
 * extractSummary. The run tests write small shell scripts into a TempDir and call runExecutable on
 * them. The lookup test uses a ScopedEnvironment to point HOME, the XDG variables and PATH at the
 * temp folder, so only files the test writes can be found, then adds them one at a time to watch
 * the search order.
 */
#include <gtest/gtest.h>

#include "kit/TempDir.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "kit/suite/QuorSuiteCLIBridge.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using testing::TempDir;

// The rows give the order extractSummary follows. In a JSON object, a non-empty "summary" comes
// first, then "message", then "error". A JSON array gives "<tool>: N item(s)". With no output at
// all, the exit code chooses between the exited-with-code text and the completed text. Otherwise
// the first non-blank trimmed line is used, taken from stderr when stderr has text. A "summary"
// that is not a string counts as no summary, and the raw text is kept.
TEST(QuorSuiteCLIBridgeTest, SummaryRules) {
    struct Case {
        std::string out, err;
        int code;
        std::string expected;
    };
    const std::vector<Case> cases{
        {R"({"summary":"","message":"Done"})", "", 0, "Done"},
        {R"({"summary":"Scanned 3 devices","error":"x"})", "", 0, "Scanned 3 devices"},
        {R"({"error":"Disk full"})", "", 1, "Disk full"},
        {R"([1,2,3])", "", 0, "x-cli: 3 item(s)"},
        {"", "", 3, "x-cli exited with code 3."},
        {"", "", 0, "x-cli completed."},
        {"\n  \n  first line  \nsecond", "", 0, "first line"},
        {"out", "\n  boom  \n", 2, "boom"},
        {"out only", "", 2, "out only"},
        {R"({"summary":5})", "", 0, R"({"summary":5})"},
    };
    for (const auto& c : cases) {
        // Streaming c.out after the check names the failing row in the test output.
        EXPECT_EQ(QuorSuiteCLIBridge::extractSummary(c.out, c.err, "x-cli", c.code), c.expected) << c.out;
    }
}

// The script pads its JSON and its stderr line with spaces and exits 4. The result shows four
// things: both streams are trimmed, a nonzero code means failure, the "now" argument reaches $1,
// and the summary comes from "message" in the trimmed stdout.
TEST(QuorSuiteCLIBridgeTest, RunsATrimmingOutputAndSummarising) {
    TempDir temp;
    const auto tool = temp.write("x-cli", "#!/bin/sh\necho '  {\"message\":\"ok '$1'\"}  '\necho ' warn ' >&2\nexit 4\n",
                                 std::filesystem::perms::owner_all);
    const auto result = QuorSuiteCLIBridge::runExecutable(tool, {"now"}, 10);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.stdoutText, R"({"message":"ok now"})");
    EXPECT_EQ(result.stderrText, "warn");
    EXPECT_EQ(result.transport, QuorSuiteCommandTransport::cli("x-cli"));
    EXPECT_EQ(result.summary, "ok now");
}

TEST(QuorSuiteCLIBridgeTest, AToolPastItsTimeoutIsStoppedAfterAtLeastOneSecond) {
    TempDir temp;
    const auto tool = temp.write("slow-cli", "#!/bin/sh\nexec sleep 20\n", std::filesystem::perms::owner_all);
    const auto started = std::chrono::steady_clock::now();
    // Even with a timeout of 0 the tool runs for about a second before it is stopped, hence the
    // 950 ms lower bound. The 10 s upper bound shows that the 20 s sleep is not waited out.
    const auto result = QuorSuiteCLIBridge::runExecutable(tool, {}, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(950));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(result.succeeded);
    // A stopped tool reports -1 and the cancellation text as its stderr, and that text also
    // becomes the summary.
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.stdoutText, "");
    EXPECT_EQ(result.stderrText, QuorProcessError::cancelled().errorDescription());
    EXPECT_EQ(result.summary, result.stderrText);
}

TEST(QuorSuiteCLIBridgeTest, FindsTheToolInExtraFoldersThenLocalBinAndReportsAMissingOne) {
    TempDir temp;
    testing::ScopedEnvironment environment;
    environment.set("HOME", temp.path().string());
    environment.set("XDG_DATA_HOME", (temp.path() / "data").string());
    environment.set("XDG_DATA_DIRS", (temp.path() / "none").string());
    environment.set("PATH", (temp.path() / "none").string());
    const auto app = QuorSuiteApp::corvane();
    // With no extra folders and nothing on the search paths, runRawCLI gives exit code 127 and the
    // English not-found text.
    const auto missing = QuorSuiteCLIBridge::runRawCLI(app, {"--version"}, {}, 5, QuorLanguage::en);
    // Unless the build's own resources carry a tool, nothing is found.
    if (!app.cliExecutable()) {
        EXPECT_EQ(missing.exitCode, 127);
        EXPECT_EQ(missing.stderrText, "Corvane CLI binary not found.");
        EXPECT_FALSE(app.isCLIAvailable());
    }
    // An executable ~/.local/bin/corvane is found once it exists, because every other searched
    // place is empty.
    const auto local = temp.write(".local/bin/corvane", "#!/bin/sh\necho local\n", std::filesystem::perms::owner_all);
    EXPECT_EQ(app.cliExecutable(), local);
    const auto extra = temp.write("extra/corvane-cli", "#!/bin/sh\necho extra\n", std::filesystem::perms::owner_all);
    temp.write("extra/corvane", "not executable\n");
    // An extra folder is searched before ~/.local/bin. corvane-cli comes first among the binary
    // names, and the corvane file beside it has no execute bit.
    EXPECT_EQ(app.cliExecutable({(temp.path() / "extra").string()}), extra);
    const auto ran = QuorSuiteCLIBridge::runRawCLI(app, {}, {(temp.path() / "extra").string()}, 5);
    EXPECT_TRUE(ran.succeeded);
    // The script's "extra" output becomes the summary, which shows that runRawCLI ran the copy
    // from the extra folder.
    EXPECT_EQ(ran.summary, "extra");
    // An installed prefix's bin/ comes before ~/.local/bin.
    testing::writeFile(temp.path() / "prefix" / "share" / "applications" / "corvane.desktop", "[Desktop Entry]\nExec=x\n");
    environment.set("XDG_DATA_DIRS", (temp.path() / "prefix" / "share").string());
    const auto installed = temp.write("prefix/bin/corvane", "#!/bin/sh\n", std::filesystem::perms::owner_all);
    // The prefix copy is returned even though ~/.local/bin/corvane still exists.
    EXPECT_EQ(app.cliExecutable(), installed);
}

}  // namespace
}  // namespace corvane
