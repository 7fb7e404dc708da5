#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/suite/QuorSuiteCommandEnvelope.hpp"
#include "kit/suite/QuorSuiteCommandResult.hpp"

namespace corvane {

// The command-line form of one headless command.
struct QuorSuiteCLIInvocation {
    QuorSuiteApp targetApp;
    std::vector<std::string> arguments;
};

// Carries out headless commands by running the target's command-line tool,
// which needs no running target. Every call blocks its caller.
namespace QuorSuiteCLIBridge {

// The invocation of a headless kind; nothing for the other styles. The rules
// belong to the applications that offer headless kinds; Corvane's kind opens a window.
std::optional<QuorSuiteCLIInvocation> invocation(const QuorSuiteCommandEnvelope& envelope);

// Nothing when the envelope has no invocation or the tool is not found.
std::optional<QuorSuiteCommandResult> runCLI(const QuorSuiteCommandEnvelope& envelope,
                                             const std::vector<std::string>& extraSearchDirectories, double timeoutSeconds);
QuorSuiteCommandResult runRawCLI(QuorSuiteApp app, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraSearchDirectories, double timeoutSeconds,
                                 QuorLanguage language = QuorLanguage::current());
// Runs a tool, stopping it after max(timeoutSeconds, 1) seconds.
QuorSuiteCommandResult runExecutable(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     double timeoutSeconds);

// One line for people: a JSON object's "summary", "message" or "error"; for a
// JSON array "<binary>: N item(s)"; else the first non-blank line of the
// output; else "<binary> exited with code N." or "<binary> completed.".
std::string extractSummary(std::string_view stdoutText, std::string_view stderrText, std::string_view binaryName,
                           std::int32_t exitCode);

// "com.halvenor.suite.datachanged." + lower name.
std::string dataChangedNotificationName(QuorSuiteApp app);
void postDataChanged(QuorSuiteApp app);

}  // namespace QuorSuiteCLIBridge
}  // namespace corvane
