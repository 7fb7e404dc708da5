#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/LinkTransferProgress.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "kit/process/QuorProgressText.hpp"

namespace corvane {

// One batch of adb transfers, shared by the UI thread and the worker that runs
// them: a cancellation token per adb run and adb's progress read from its output
// (reader threads). News is announced once until the UI thread takes it, so
// however fast a tool prints, the UI thread decides how often it looks.
// Cancelling stops the running adb and every file not yet started.
class LinkTransferRun {
public:
    // Called on the thread that has news, once until take().
    using Notify = std::function<void()>;

    LinkTransferRun(TransferDirection kind, int count, Notify notify);

    // Starts the file at `position` (from 1); the token for its adb run, or
    // null when the batch has been cancelled.
    std::shared_ptr<QuorProcessCancellation> begin(int position, std::string fileName,
                                                   std::optional<std::int64_t> totalBytes);
    // adb's output as it arrives, from any thread.
    void feed(std::string_view chunk);
    std::function<void(std::string_view)> outputHandler();

    void cancel();
    bool isCancelled() const;
    // The file that runs now (or ran last), and a notice again at the next news.
    LinkTransferProgress take();

private:
    void announce();  // with lock_ held

    const Notify notify_;
    mutable std::mutex lock_;
    bool announced_ = false;
    bool cancelled_ = false;
    std::shared_ptr<QuorProcessCancellation> token_;
    LinkTransferProgress progress_;
    QuorProgressText reader_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace corvane
