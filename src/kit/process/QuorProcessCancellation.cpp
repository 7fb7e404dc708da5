#include <signal.h>

#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {

bool QuorProcessCancellation::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

void QuorProcessCancellation::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    if (pid_ > 0) ::kill(pid_, SIGTERM);
}

void QuorProcessCancellation::attach(pid_t pid) {
    std::lock_guard guard(lock_);
    pid_ = pid;
    if (cancelled_ && pid_ > 0) ::kill(pid_, SIGTERM);
}

void QuorProcessCancellation::detach() {
    std::lock_guard guard(lock_);
    pid_ = -1;
}

}  // namespace corvane
