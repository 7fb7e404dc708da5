#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/IsoDate.hpp"
#include "kit/suite/QuorSuiteCommandEnvelope.hpp"
#include "kit/suite/QuorSuiteCommandResult.hpp"
#include "kit/suite/QuorSuiteObserver.hpp"

namespace corvane {

class QuorAppLogger;

// Commands between the suite's applications: the sender writes the target's
// pending file ("<lower name>-cmd.json" in the commands folder) and posts
// "com.halvenor.suite.command.<lower name>"; the target takes the file and
// hands the command to its handler.
//
// Only the user's own files in a folder of the user's own with mode 0700 are
// taken; anything else is dropped with a warning in category "suite".
class QuorSuiteCommandBus {
public:
    // `baseDirectory` absent: $XDG_DATA_HOME/Halvenor/SuiteTelemetry. The
    // commands folder is its "Commands". `logger` absent: the logger of the
    // application whose commands are read.
    explicit QuorSuiteCommandBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt,
                                 std::shared_ptr<QuorAppLogger> logger = nullptr);

    static std::filesystem::path defaultBaseDirectory();
    static std::string notificationName(QuorSuiteApp app);

    const std::filesystem::path& commandsDirectory() const { return commandsDirectory_; }
    std::filesystem::path pendingFile(QuorSuiteApp app) const;

    // Writes the target's pending file atomically, replacing a waiting one.
    bool enqueue(const QuorSuiteCommandEnvelope& envelope) const;
    // The waiting command for `app` when it decodes, is addressed to `app` and
    // is at most `maxAgeSeconds` away from `now`.
    std::optional<QuorSuiteCommandEnvelope> peekPendingCommand(QuorSuiteApp app, TimePoint now, double maxAgeSeconds) const;
    // The same, but the file is first claimed by renaming it to a unique name,
    // then read and deleted: a command written meanwhile stays for the next call.
    std::optional<QuorSuiteCommandEnvelope> consumePendingCommand(QuorSuiteApp app, TimePoint now,
                                                                  double maxAgeSeconds) const;

    using Handler = std::function<void(const QuorSuiteCommandEnvelope&)>;
    // Takes the pending command (at most 25 s old) on every command
    // notification for `app`, and once 0.35 s after the start for a command
    // written before this application listened. The handler runs on the
    // token's thread; keep the token for as long as you listen.
    std::unique_ptr<QuorSuiteObserver> startListening(QuorSuiteApp app, Handler handler) const;
    std::unique_ptr<QuorSuiteObserver> observeDataChanged(QuorSuiteApp app, std::function<void()> handler) const;

    struct SendOptions {
        std::optional<std::int32_t> targetPID = std::nullopt;
        std::optional<std::string> targetName = std::nullopt;
        std::optional<std::string> payload = std::nullopt;
        bool launchIfNeeded = false;
        bool bringToFront = false;
    };
    // Fire and forget: false when the command could not be handed on.
    bool send(QuorSuiteCommandKind kind, QuorSuiteApp from, QuorSuiteApp to, const SendOptions& options) const;
    // The same decisions, reported as a result. Blocks while a tool runs: call it off the UI thread.
    QuorSuiteCommandResult execute(QuorSuiteCommandKind kind, QuorSuiteApp from, QuorSuiteApp to,
                                   const SendOptions& options, const std::vector<std::string>& extraCLISearchDirectories,
                                   double timeoutSeconds, QuorLanguage language = QuorLanguage::current()) const;

    static constexpr double listenerMaxAgeSeconds = 25;
    static constexpr std::chrono::milliseconds startupPassDelay{350};
    static constexpr double sendTimeoutSeconds = 45;

private:
    std::optional<QuorSuiteCommandEnvelope> takeChecked(QuorSuiteApp app, TimePoint now, double maxAgeSeconds,
                                                        bool consume) const;
    std::shared_ptr<QuorAppLogger> loggerFor(QuorSuiteApp app) const;

    std::filesystem::path commandsDirectory_;
    std::shared_ptr<QuorAppLogger> logger_;
};

}  // namespace corvane
