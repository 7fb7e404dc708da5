/*
 * Runs the built binary directly, with no data folder. It checks that --version and -V print the
 * same line built from the build info, and that --help mentions the flag.
 */
#include <gtest/gtest.h>

#include "corvane/BuildInfo.hpp"
#include "kit/app/QuorAppVersion.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {
namespace {

QuorProcessResult runCorvane(std::vector<std::string> arguments) {
    QuorProcessRequest request;
    // The folder comes from the CORVANE_BINARY_DIR macro, so the test runs the program from the
    // build tree.
    request.executable = std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane";
    request.arguments = std::move(arguments);
    return QuorProcessRunner::run(request);
}

TEST(VersionCommandTest, PrintsTheDetailedVersionAndExits) {
    const auto result = runCorvane({"--version"});
    EXPECT_EQ(result.exitCode, 0) << result.stderrString();
    EXPECT_EQ(result.stdoutString(), "corvane " + QuorAppVersion::current().detailedDisplay() + "\n");
    EXPECT_EQ(result.stdoutString(), "corvane v" + std::string(buildinfo::kVersion) + " (" + buildinfo::kBuildNumber + ")\n");
    // The literal pins the current version and build number, so it must change along with them.
    EXPECT_EQ(result.stdoutString(), "corvane v0.1.0 (1)\n");
    EXPECT_EQ(runCorvane({"-V"}).stdoutString(), result.stdoutString());
    EXPECT_EQ(result.stderrString(), "");
}

TEST(VersionCommandTest, HelpOffersTheVersionFlag) {
    const auto result = runCorvane({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.stdoutString().find("--version"), std::string::npos) << result.stdoutString();
}

}  // namespace
}  // namespace corvane
