#pragma once

// Turns Ctrl-C and SIGTERM into a cancel of a tool run: blocks both signals
// in this process (tools are started with none blocked) and cancels `token`
// when one arrives.

#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

#include "kit/process/QuorProcessRunner.hpp"

namespace corvane::cli {

class InterruptCanceller {
public:
    explicit InterruptCanceller(std::shared_ptr<QuorProcessCancellation> token);
    bool interrupted() const { return interrupted_; }

private:
    sigset_t signals_{};
    std::atomic<bool> interrupted_{false};
    std::jthread watcher_;
};

// The exit status after Ctrl-C, as shells report it.
inline constexpr int kExitInterrupted = 130;

}  // namespace corvane::cli
