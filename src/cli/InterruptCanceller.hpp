#pragma once

// Turns Ctrl-C and SIGTERM into a cancel of a tool run: while it lives, the
// first of them cancels `token`.

#include <atomic>
#include <memory>
#include <thread>

#include "cli/StopSignals.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace corvane::cli {

class InterruptCanceller {
public:
    explicit InterruptCanceller(std::shared_ptr<QuorProcessCancellation> token);
    ~InterruptCanceller();
    InterruptCanceller(const InterruptCanceller&) = delete;
    InterruptCanceller& operator=(const InterruptCanceller&) = delete;

    bool interrupted() const { return interrupted_; }

private:
    StopSignals signals_;
    std::atomic<bool> interrupted_{false};
    std::thread watcher_;
};

// The exit status after Ctrl-C, as shells report it.
inline constexpr int kExitInterrupted = 130;

}  // namespace corvane::cli
