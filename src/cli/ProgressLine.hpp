#pragma once

// One progress line on standard error that redraws in place while a tool
// works, drawn only when standard error is a terminal (piped, nothing shows).
// Standard output never carries progress.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "kit/process/QuorProgressText.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace corvane::cli {

class ProgressLine {
public:
    // `totalBytes`: the size of the work when known (a file being sent), for bytes and rate.
    explicit ProgressLine(std::optional<std::int64_t> totalBytes = std::nullopt);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool isShown() const { return enabled_; }
    // The tool's output as it arrives, from any thread.
    void feed(std::string_view chunk);
    // A handler for the tool runners that feeds this line; none when the line is not shown.
    std::function<void(std::string_view)> handler();
    // Clears the line, so that the result starts on a clean one.
    void finish();

private:
    void draw(int percent);

    const bool enabled_;
    const std::optional<std::int64_t> totalBytes_;
    std::mutex lock_;
    QuorProgressText parser_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> lastDraw_;
    bool drawn_ = false;
};

// Runs one long tool run with its progress line (`totalBytes`: the size of the work,
// when known) and Ctrl-C as a cancel. After Ctrl-C: `stopped` on standard error and
// status 130; otherwise 0, or the tool's error.
int runWithProgress(std::optional<std::int64_t> totalBytes, const std::string& stopped,
                    const std::function<void(const std::function<void(std::string_view)>&,
                                             std::shared_ptr<QuorProcessCancellation>)>& work);

// "corvane: stopped", in the interface language: what a run ended by Ctrl-C says.
std::string stoppedText();

// The size of a local file, when it can be read.
std::optional<std::int64_t> fileSizeOf(const std::filesystem::path& file);

}  // namespace corvane::cli
