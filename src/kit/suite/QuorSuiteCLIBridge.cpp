/*
 * Runs suite commands through a target application's command-line tool and condenses the tool's
 * output into a result. runCLI maps an envelope to an invocation, finds the executable and hands
 * it to runExecutable. runExecutable runs the process while a Watchdog thread cancels it if the
 * time-out passes first. extractSummary reduces stdout or stderr to one line. The data-changed
 * helpers name and post an application's bus notification.
 */
#include "kit/suite/QuorSuiteCLIBridge.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "kit/foundation/Text.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "kit/suite/QuorSuiteSessionBus.hpp"

namespace corvane::QuorSuiteCLIBridge {
namespace {

// Stops a run after its time-out unless it ended first.
class Watchdog {
public:
    Watchdog(std::chrono::duration<double> timeout, std::shared_ptr<QuorProcessCancellation> token)
        : thread_([this, timeout, token] {
              std::unique_lock lock(mutex_);
              // With a predicate, wait_for returns false only when the time-out elapsed and
              // finished_ is still false, so spurious wake-ups do not cancel.
              if (!finishedCondition_.wait_for(lock, timeout, [this] { return finished_; })) token->cancel();
          }) {}
    // finished_ is set under the mutex, so a thread still waiting sees it and returns without
    // cancelling. join then ensures the thread is gone before the members it uses are destroyed.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        finishedCondition_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable finishedCondition_;
    bool finished_ = false;
    std::thread thread_;  // last: starts once the members it uses exist
};

}  // namespace

// Every envelope yields nothing, so runCLI currently always returns nothing.
std::optional<QuorSuiteCLIInvocation> invocation(const QuorSuiteCommandEnvelope&) {
    // Only headless kinds have a command-line form and the table holds none yet:
    // an application that adds one adds its rule here.
    return std::nullopt;
}

std::optional<QuorSuiteCommandResult> runCLI(const QuorSuiteCommandEnvelope& envelope,
                                             const std::vector<std::string>& extraSearchDirectories, double timeoutSeconds) {
    const auto call = invocation(envelope);
    if (!call) return std::nullopt;
    const auto executable = call->targetApp.cliExecutable(extraSearchDirectories);
    if (!executable) return std::nullopt;
    return runExecutable(*executable, call->arguments, timeoutSeconds);
}

QuorSuiteCommandResult runRawCLI(QuorSuiteApp app, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraSearchDirectories, double timeoutSeconds,
                                 QuorLanguage language) {
    const auto executable = app.cliExecutable(extraSearchDirectories);
    // A missing tool becomes a cliMissing result here, whereas runCLI returns nothing in that
    // case.
    if (!executable) return QuorSuiteCommandResult::cliMissing(app, language);
    return runExecutable(*executable, arguments, timeoutSeconds);
}

QuorSuiteCommandResult runExecutable(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     double timeoutSeconds) {
    const std::string binaryName = executable.filename().string();
    QuorProcessRequest request;
    request.executable = executable;
    request.arguments = arguments;
    request.captureFullStdout = true;
    // The same token is shared by the request and the watchdog, which cancels through it.
    request.cancellation = std::make_shared<QuorProcessCancellation>();
    try {
        QuorProcessResult result;
        {
            // The time-out is at least one second: 0.2 becomes 1, while 5 stays 5.
            Watchdog watchdog(std::chrono::duration<double>(std::max(timeoutSeconds, 1.0)), request.cancellation);
            result = QuorProcessRunner::run(request);
        }
        QuorSuiteCommandResult out;
        out.stdoutText = text::trim(result.stdoutString());
        out.stderrText = text::trim(result.stderrString());
        out.exitCode = result.exitCode;
        // Only exit code 0 counts as success.
        out.succeeded = result.exitCode == 0;
        out.transport = QuorSuiteCommandTransport::cli(binaryName);
        out.summary = extractSummary(out.stdoutText, out.stderrText, binaryName, out.exitCode);
        return out;
    } catch (const QuorProcessError& error) {
        return QuorSuiteCommandResult::toolFailed(binaryName, error.errorDescription());
    } catch (const std::system_error& error) {
        return QuorSuiteCommandResult::toolFailed(binaryName, error.what());
    }
}

std::string extractSummary(std::string_view stdoutText, std::string_view stderrText, std::string_view binaryName,
                           std::int32_t exitCode) {
    // With exceptions disabled, invalid JSON gives a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(stdoutText, nullptr, false);
    if (!json.is_discarded()) {
        if (json.is_object()) {
            // The first non-empty string in this order wins: {"summary":"","message":"ok"} gives
            // "ok". Other objects and JSON scalars fall through to the text rules below.
            for (const char* key : {"summary", "message", "error"}) {
                const auto it = json.find(key);
                if (it != json.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
                    return it->get<std::string>();
                }
            }
        } else if (json.is_array()) {
            // For example, ["a","b","c"] from tool "x" gives "x: 3 item(s)".
            return std::string(binaryName) + ": " + std::to_string(json.size()) + " item(s)";
        }
    }
    // stderr is used only for a failed run that wrote to it; otherwise stdout is used.
    const auto source = exitCode == 0 || stderrText.empty() ? stdoutText : stderrText;
    for (const auto line : text::splitLines(source)) {
        auto trimmed = text::trim(line);
        if (!trimmed.empty()) return trimmed;
    }
    // For example, "x exited with code 2."
    if (exitCode != 0) return std::string(binaryName) + " exited with code " + std::to_string(exitCode) + ".";
    return std::string(binaryName) + " completed.";
}

std::string dataChangedNotificationName(QuorSuiteApp app) { return "com.halvenor.suite.datachanged." + app.lowerName(); }

void postDataChanged(QuorSuiteApp app) { suitebus::post(dataChangedNotificationName(app)); }

}  // namespace corvane::QuorSuiteCLIBridge
