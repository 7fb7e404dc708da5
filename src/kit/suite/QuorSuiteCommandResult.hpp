#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/suite/QuorSuiteApp.hpp"
#include "kit/suite/QuorSuiteCommandKind.hpp"

namespace corvane {

// How a command's result was obtained.
struct QuorSuiteCommandTransport {
    enum class Kind { cli, liveDaemonSilentIPC, guiLaunch, unavailable };
    Kind kind = Kind::unavailable;
    std::string binaryName;  // the tool's file name, for `cli`

    static QuorSuiteCommandTransport cli(std::string binaryName) { return {Kind::cli, std::move(binaryName)}; }
    static QuorSuiteCommandTransport liveDaemonSilentIPC() { return {Kind::liveDaemonSilentIPC, {}}; }
    static QuorSuiteCommandTransport guiLaunch() { return {Kind::guiLaunch, {}}; }
    static QuorSuiteCommandTransport unavailable() { return {Kind::unavailable, {}}; }

    friend bool operator==(const QuorSuiteCommandTransport&, const QuorSuiteCommandTransport&) = default;
};

// The outcome of executing one command. `summary` is in the UI language the
// result was made for; the other texts are English.
struct QuorSuiteCommandResult {
    bool succeeded = false;
    std::int32_t exitCode = 0;
    std::string stdoutText;
    std::string stderrText;
    QuorSuiteCommandTransport transport;
    std::string summary;

    // The fixed results of the failure table.
    static QuorSuiteCommandResult invalidTargetPID(QuorLanguage language);
    static QuorSuiteCommandResult sentSilently(QuorSuiteCommandKind kind, QuorSuiteApp target, QuorLanguage language);
    static QuorSuiteCommandResult silentEnqueueFailed(QuorSuiteApp target, QuorLanguage language);
    static QuorSuiteCommandResult noCLINotRunning(QuorSuiteApp target, QuorLanguage language);
    static QuorSuiteCommandResult dispatched(QuorSuiteCommandKind kind, QuorSuiteApp target,
                                             QuorSuiteCommandTransport transport, QuorLanguage language);
    static QuorSuiteCommandResult notInstalled(QuorSuiteApp target, QuorLanguage language);
    static QuorSuiteCommandResult cliMissing(QuorSuiteApp target, QuorLanguage language);
    // A tool that could not start or was stopped: the error's description twice.
    static QuorSuiteCommandResult toolFailed(std::string binaryName, const std::string& description);
};

}  // namespace corvane
