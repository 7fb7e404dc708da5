#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/localization/LocalizedError.hpp"

namespace corvane {

struct QuorProcessResult {
    // The child's exit status; for a child ended by a signal, the signal number.
    std::int32_t exitCode = 0;
    std::string stdoutBytes;
    // At most the last 32768 bytes of standard error.
    std::string stderrBytes;

    // The bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
    std::string stdoutString() const;
    std::string stderrString() const;
};

class QuorProcessError : public LocalizedError {
public:
    enum class Kind { binaryNotFound, nonZeroExit, cancelled, timedOut };

    static QuorProcessError binaryNotFound(std::string name);
    static QuorProcessError nonZeroExit(std::int32_t code, std::string stderrText);
    static QuorProcessError cancelled();
    // The run outlasted the request's time limit and was stopped; `code()` is the limit in milliseconds.
    static QuorProcessError timedOut(std::chrono::milliseconds limit);

    Kind kind() const { return kind_; }
    const std::string& name() const { return text_; }
    std::int32_t code() const { return code_; }
    const std::string& stderrText() const { return text_; }

    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

private:
    QuorProcessError(Kind kind, std::string text, std::int32_t code) : kind_(kind), text_(std::move(text)), code_(code) {}
    Kind kind_;
    std::string text_;
    std::int32_t code_ = 0;
};

// Lets another thread stop a run: cancel() sends SIGTERM to the attached child
// and wakes the runner, which kills the child when it is still there
// kQuorTerminationGrace later. One token serves one run.
class QuorProcessCancellation {
public:
    bool isCancelled() const;
    void cancel();
    // Called by the runner once the child exists, with a descriptor that cancel()
    // makes readable (an eventfd); terminates the child at once when already cancelled.
    void attach(pid_t pid, int wakeFd = -1);
    // Called by the runner once the child has been reaped, so a later cancel() never signals a reused pid.
    void detach();

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    pid_t pid_ = -1;
    int wakeFd_ = -1;
};

struct QuorProcessRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // without the program name; no shell, no quoting
    std::optional<std::filesystem::path> workingDirectory;
    // When present: the inherited environment with these entries added or replaced.
    std::optional<std::map<std::string, std::string>> environment;
    bool captureFullStdout = true;  // false keeps only the last 32768 bytes
    std::shared_ptr<QuorProcessCancellation> cancellation;
    // When set, a child still running this long after its start is stopped
    // (SIGTERM, then SIGKILL) and the run throws QuorProcessError::timedOut().
    std::optional<std::chrono::milliseconds> timeLimit;
    // Output text as it arrives (both streams), from reader threads.
    std::function<void(std::string_view)> onOutput;
    // When true, standard output is a pseudo-terminal instead of a pipe, for tools
    // that draw their progress only on a terminal (adb): raw output (no "\n" to
    // "\r\n"), kQuorTerminalColumns wide, TERM=vt100 unless `environment` names
    // one. Standard input stays /dev/null and standard error a pipe; capture,
    // cancellation and the time limit work as with pipes.
    bool stdoutTerminal = false;
};

// The width of the terminal a run with `stdoutTerminal` gets: wide enough that
// no tool shortens a progress line to fit it.
inline constexpr unsigned short kQuorTerminalColumns = 512;

class QuorProcessRunner {
public:
    // Blocks until the child exits. Throws QuorProcessError::cancelled() when
    // cancelled, QuorProcessError::timedOut() past the time limit,
    // std::system_error (errno) when the child cannot be launched. A child that
    // ignores SIGTERM is killed kQuorTerminationGrace after it, so neither a
    // cancel nor the time limit can be defeated by the tool.
    // A non-zero exit status is returned, not thrown.
    static QuorProcessResult run(const QuorProcessRequest& request);
};

}  // namespace corvane
