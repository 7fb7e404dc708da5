/*
 * Builds the fixed outcomes of sending a suite command through two local helpers. failure fills in
 * the exit code, the English stderr text, the transport and a summary. success sets exit code 0
 * and leaves stderr empty. Each summary is picked by quorText from its two texts for the caller's
 * language. The application named in the texts is the target's raw value.
 */
#include "kit/suite/QuorSuiteCommandResult.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

QuorSuiteCommandResult failure(std::int32_t exitCode, std::string stderrText, QuorSuiteCommandTransport transport,
                               std::string summary) {
    // The braces follow the member order succeeded, exitCode, stdoutText, stderrText, transport,
    // summary, and stdoutText is left empty. Reordering the struct's members would silently shift
    // these values.
    return {false, exitCode, {}, std::move(stderrText), std::move(transport), std::move(summary)};
}

QuorSuiteCommandResult success(QuorSuiteCommandTransport transport, std::string summary) {
    return {true, 0, {}, {}, std::move(transport), std::move(summary)};
}

}  // namespace

QuorSuiteCommandResult QuorSuiteCommandResult::invalidTargetPID(QuorLanguage language) {
    // The exit codes here are 2 for a bad PID, 1 for a failed enqueue or a missing application,
    // 127 when no CLI is found, and -1 for a failed tool.
    return failure(2, "Invalid target PID.", QuorSuiteCommandTransport::unavailable(),
                   quorText("Invalid target process ID.", "Geçersiz hedef süreç kimliği.", language));
}

QuorSuiteCommandResult QuorSuiteCommandResult::sentSilently(QuorSuiteCommandKind kind, QuorSuiteApp target,
                                                            QuorLanguage language) {
    const std::string app(target.rawValue());
    // The transport records that the running target got the command over live silent IPC, with no
    // tool involved.
    return success(QuorSuiteCommandTransport::liveDaemonSilentIPC(),
                   quorText("Sent " + std::string(kind.rawValue()) + " silently to running " + app + ".",
                            app + " arka plan işlemine sessizce iletildi.", language));
}

QuorSuiteCommandResult QuorSuiteCommandResult::silentEnqueueFailed(QuorSuiteApp target, QuorLanguage language) {
    const std::string app(target.rawValue());
    return failure(1, "Failed to enqueue silent IPC command.", QuorSuiteCommandTransport::liveDaemonSilentIPC(),
                   quorText("Failed to send command to " + app + ".", app + " uygulamasına komut gönderilemedi.", language));
}

QuorSuiteCommandResult QuorSuiteCommandResult::noCLINotRunning(QuorSuiteApp target, QuorLanguage language) {
    const std::string app(target.rawValue());
    // 127 is the shell's usual code for a command that was not found.
    return failure(127, app + " CLI is unavailable and " + app + " is not running.",
                   QuorSuiteCommandTransport::unavailable(),
                   quorText(app + " CLI not found and app is not running in background.",
                            app + " CLI bulunamadı ve arka planda çalışmıyor.", language));
}

QuorSuiteCommandResult QuorSuiteCommandResult::dispatched(QuorSuiteCommandKind kind, QuorSuiteApp target,
                                                          QuorSuiteCommandTransport transport, QuorLanguage language) {
    const std::string app(target.rawValue());
    // The transport comes from the caller, so this one result covers whichever path delivered the
    // command.
    return success(std::move(transport), quorText("Dispatched " + std::string(kind.rawValue()) + " to " + app + ".",
                                                  app + " uygulamasına iletildi.", language));
}

QuorSuiteCommandResult QuorSuiteCommandResult::notInstalled(QuorSuiteApp target, QuorLanguage language) {
    const std::string app(target.rawValue());
    return failure(1, app + " is not installed or unavailable.", QuorSuiteCommandTransport::unavailable(),
                   quorText(app + " is not installed.", app + " kurulu değil.", language));
}

QuorSuiteCommandResult QuorSuiteCommandResult::cliMissing(QuorSuiteApp target, QuorLanguage language) {
    const std::string app(target.rawValue());
    return failure(127, app + " CLI binary not found.", QuorSuiteCommandTransport::unavailable(),
                   quorText(app + " CLI is not installed.", app + " CLI aracı kurulu değil.", language));
}

QuorSuiteCommandResult QuorSuiteCommandResult::toolFailed(std::string binaryName, const std::string& description) {
    // -1 cannot be the exit status of a tool that ran. The description serves as both stderr and
    // summary, untranslated.
    return failure(-1, description, QuorSuiteCommandTransport::cli(std::move(binaryName)), description);
}

}  // namespace corvane
