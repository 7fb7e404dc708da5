/*
 * Delivers commands between suite applications through one pending file per target in a private
 * Commands folder, announced by a session-bus notification. Senders write the encoded envelope
 * atomically with enqueue and then post the target's notification. The target's observer, made by
 * startListening, claims the file by renaming it, reads it, deletes it and passes a fresh envelope
 * meant for it to the handler. send and execute choose the route by command kind: headless kinds
 * prefer the command-line tool, while others go to a running target or launch an installed one,
 * which finds the waiting file on start. A new command replaces an unclaimed one, so each target
 * has at most one pending file.
 */
#include "kit/suite/QuorSuiteCommandBus.hpp"

#include <unistd.h>

#include <cmath>
#include <thread>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/Uuid.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/QuorSuiteCLIBridge.hpp"
#include "kit/suite/QuorSuiteSessionBus.hpp"
#include "kit/suite/SuiteFiles.hpp"

namespace corvane {
namespace {

bool isWithinAge(TimePoint timestamp, TimePoint now, double maxAgeSeconds) {
    // The absolute value also accepts timestamps ahead of now: with a 30 s limit, a timestamp 10 s
    // in the future passes.
    return std::abs(std::chrono::duration<double>(now - timestamp).count()) <= maxAgeSeconds;
}

// Whether activating the target belongs to this kind: windows come to the
// front when asked, panels never take it.
bool activates(QuorSuiteCommandKind kind, bool bringToFront) {
    // Only openUI kinds with bringToFront set activate the target.
    return kind.executionStyle() == QuorSuiteCommandExecutionStyle::openUI && bringToFront;
}

}  // namespace

QuorSuiteCommandBus::QuorSuiteCommandBus(std::optional<std::filesystem::path> baseDirectory,
                                         std::shared_ptr<QuorAppLogger> logger)
    : commandsDirectory_(baseDirectory.value_or(defaultBaseDirectory()) / "Commands"), logger_(std::move(logger)) {}

std::filesystem::path QuorSuiteCommandBus::defaultBaseDirectory() {
    return xdg::dataHome() / "Halvenor" / "SuiteTelemetry";
}

std::string QuorSuiteCommandBus::notificationName(QuorSuiteApp app) {
    return "com.halvenor.suite.command." + app.lowerName();
}

std::filesystem::path QuorSuiteCommandBus::pendingFile(QuorSuiteApp app) const {
    return commandsDirectory_ / (app.lowerName() + "-cmd.json");
}

std::shared_ptr<QuorAppLogger> QuorSuiteCommandBus::loggerFor(QuorSuiteApp app) const {
    // An injected logger is used for every application; otherwise each application gets the shared
    // logger under its raw value.
    return logger_ ? logger_ : QuorAppLogger::shared(std::string(app.rawValue()));
}

bool QuorSuiteCommandBus::enqueue(const QuorSuiteCommandEnvelope& envelope) const {
    // Both helpers' results are read as errors, so a set value means failure; enqueue is true only
    // when neither reports one.
    if (suitefiles::makePrivateDirectory(commandsDirectory_)) return false;
    return !files::writeAtomically(pendingFile(envelope.targetApp), envelope.encode());
}

std::optional<QuorSuiteCommandEnvelope> QuorSuiteCommandBus::peekPendingCommand(QuorSuiteApp app, TimePoint now,
                                                                                double maxAgeSeconds) const {
    return takeChecked(app, now, maxAgeSeconds, false);
}

std::optional<QuorSuiteCommandEnvelope> QuorSuiteCommandBus::consumePendingCommand(QuorSuiteApp app, TimePoint now,
                                                                                   double maxAgeSeconds) const {
    return takeChecked(app, now, maxAgeSeconds, true);
}

std::optional<QuorSuiteCommandEnvelope> QuorSuiteCommandBus::takeChecked(QuorSuiteApp app, TimePoint now,
                                                                         double maxAgeSeconds, bool consume) const {
    const auto pending = pendingFile(app);
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link counts as present and is then
    // checked like a file. A missing file returns nothing without a log entry.
    if (!std::filesystem::exists(std::filesystem::symlink_status(pending, ec))) return std::nullopt;
    // Nothing is read until the folder is private, so a file in a shared folder is never acted on.
    if (!suitefiles::isPrivateDirectory(commandsDirectory_)) {
        loggerFor(app)->warn("Ignored the pending command in " + commandsDirectory_.string() +
                                 ": the folder is not private to this user (owner and mode 0700)",
                             "suite");
        return std::nullopt;
    }
    auto source = pending;
    if (consume) {
        // Claimed under a name no writer uses, so a command written from now on is a new file.
        source = commandsDirectory_ / ("." + app.lowerName() + "-cmd." + Uuid::random().string() + ".claimed");
        // rename within one folder is atomic, so when two listeners race, only one claims the
        // file; the other fails here and returns nothing.
        if (::rename(pending.c_str(), source.c_str()) != 0) return std::nullopt;
    }
    const auto bytes = suitefiles::readOwnFile(source, QuorSuiteCommandEnvelope::maxEncodedBytes);
    // The claimed copy is removed whatever the read gave, so a bad command is never retried.
    // Peeking leaves the pending file in place.
    if (consume) std::filesystem::remove(source, ec);
    if (!bytes) {
        loggerFor(app)->warn("Dropped a pending command that is not a small file of this user's own", "suite");
        return std::nullopt;
    }
    auto envelope = QuorSuiteCommandEnvelope::decode(*bytes);
    // An envelope for another application, or one outside the age window, is dropped without a log
    // entry; when consuming, its file is already gone.
    if (!envelope || !(envelope->targetApp == app) || !isWithinAge(envelope->timestamp, now, maxAgeSeconds)) {
        return std::nullopt;
    }
    return envelope;
}

std::unique_ptr<QuorSuiteObserver> QuorSuiteCommandBus::startListening(QuorSuiteApp app, Handler handler) const {
    // The observer holds a copy of the bus: the bus itself is only a folder and a logger.
    auto takeOne = [bus = *this, app, handler = std::move(handler)] {
        if (auto envelope = bus.consumePendingCommand(app, std::chrono::system_clock::now(), listenerMaxAgeSeconds)) {
            handler(*envelope);
        }
    };
    return std::make_unique<QuorSuiteObserver>(notificationName(app), std::move(takeOne), startupPassDelay);
}

std::unique_ptr<QuorSuiteObserver> QuorSuiteCommandBus::observeDataChanged(QuorSuiteApp app,
                                                                           std::function<void()> handler) const {
    return std::make_unique<QuorSuiteObserver>(QuorSuiteCLIBridge::dataChangedNotificationName(app), std::move(handler));
}

bool QuorSuiteCommandBus::send(QuorSuiteCommandKind kind, QuorSuiteApp from, QuorSuiteApp to,
                               const SendOptions& options) const {
    // PIDs below 2, such as 0, 1 or negatives, are refused before anything is written.
    if (options.targetPID && *options.targetPID < 2) return false;
    const auto envelope =
        QuorSuiteCommandEnvelope::make(kind, from, to, options.targetPID, options.targetName, options.payload);
    if (kind.isHeadlessFeature()) {
        if (const auto call = QuorSuiteCLIBridge::invocation(envelope)) {
            if (const auto executable = call->targetApp.cliExecutable()) {
                // The tool runs on a detached thread, so send returns at once; its result is
                // discarded, and it is stopped after sendTimeoutSeconds (at least one second).
                std::thread([executable = *executable, arguments = call->arguments] {
                    QuorSuiteCLIBridge::runExecutable(executable, arguments, sendTimeoutSeconds);
                }).detach();
                return true;
            }
        }
        // Without a usable tool, a headless command is queued only for a running target, and the
        // target is never launched.
        if (to.isRunning() && enqueue(envelope)) {
            suitebus::post(notificationName(to));
            return true;
        }
        return false;
    }
    const bool activate = activates(kind, options.bringToFront);
    if (to.isRunning()) {
        if (!enqueue(envelope)) return false;
        suitebus::post(notificationName(to));
        // Activation happens after the notification is posted; its result does not change the
        // outcome, since the command is already queued.
        if (activate) to.launch();
        return true;
    }
    // A launched application takes the waiting command when it starts listening.
    return options.launchIfNeeded && to.isInstalled() && enqueue(envelope) && to.launch();
}

QuorSuiteCommandResult QuorSuiteCommandBus::execute(QuorSuiteCommandKind kind, QuorSuiteApp from, QuorSuiteApp to,
                                                    const SendOptions& options,
                                                    const std::vector<std::string>& extraCLISearchDirectories,
                                                    double timeoutSeconds, QuorLanguage language) const {
    // Applies the same PID rule as send, reported as a result in the given language.
    if (options.targetPID && *options.targetPID < 2) return QuorSuiteCommandResult::invalidTargetPID(language);
    const auto envelope =
        QuorSuiteCommandEnvelope::make(kind, from, to, options.targetPID, options.targetName, options.payload);
    if (kind.isHeadlessFeature()) {
        // runCLI blocks until the tool ends or is cancelled after its time-out.
        if (auto result = QuorSuiteCLIBridge::runCLI(envelope, extraCLISearchDirectories, timeoutSeconds)) return *result;
        if (!to.isRunning()) return QuorSuiteCommandResult::noCLINotRunning(to, language);
        if (!enqueue(envelope)) return QuorSuiteCommandResult::silentEnqueueFailed(to, language);
        suitebus::post(notificationName(to));
        return QuorSuiteCommandResult::sentSilently(kind, to, language);
    }
    const bool activate = activates(kind, options.bringToFront);
    if (to.isRunning()) {
        if (!enqueue(envelope)) return QuorSuiteCommandResult::notInstalled(to, language);
        suitebus::post(notificationName(to));
        if (activate) to.launch();
        return QuorSuiteCommandResult::dispatched(kind, to, QuorSuiteCommandTransport::liveDaemonSilentIPC(), language);
    }
    // Same order as in send: install check, then enqueue, then launch.
    if (options.launchIfNeeded && to.isInstalled() && enqueue(envelope) && to.launch()) {
        return QuorSuiteCommandResult::dispatched(kind, to, QuorSuiteCommandTransport::guiLaunch(), language);
    }
    return QuorSuiteCommandResult::notInstalled(to, language);
}

}  // namespace corvane
