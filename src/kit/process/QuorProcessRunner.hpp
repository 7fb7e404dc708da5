#pragma once

#include <sys/types.h>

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
    enum class Kind { binaryNotFound, nonZeroExit, cancelled };

    static QuorProcessError binaryNotFound(std::string name);
    static QuorProcessError nonZeroExit(std::int32_t code, std::string stderrText);
    static QuorProcessError cancelled();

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

// Lets another thread stop a run: cancel() sends SIGTERM to the attached child.
// One token serves one run.
class QuorProcessCancellation {
public:
    bool isCancelled() const;
    void cancel();
    // Called by the runner once the child exists; terminates it at once when already cancelled.
    void attach(pid_t pid);
    // Called by the runner once the child has been reaped, so a later cancel() never signals a reused pid.
    void detach();

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    pid_t pid_ = -1;
};

struct QuorProcessRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // without the program name; no shell, no quoting
    std::optional<std::filesystem::path> workingDirectory;
    // When present: the inherited environment with these entries added or replaced.
    std::optional<std::map<std::string, std::string>> environment;
    bool captureFullStdout = true;  // false keeps only the last 32768 bytes
    std::shared_ptr<QuorProcessCancellation> cancellation;
    // Output text as it arrives (both pipes), from reader threads.
    std::function<void(std::string_view)> onOutput;
};

class QuorProcessRunner {
public:
    // Blocks until the child exits. Throws QuorProcessError::cancelled() when
    // cancelled, std::system_error (errno) when the child cannot be launched.
    // A non-zero exit status is returned, not thrown.
    static QuorProcessResult run(const QuorProcessRequest& request);
};

}  // namespace corvane
