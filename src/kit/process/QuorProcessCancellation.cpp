/*
 * Keeps the cancel flag and the attached child under one mutex, so cancel() from another thread
 * never races attach() or detach(); a cancel that comes before attach() is replayed there.
 */
#include <signal.h>
#include <unistd.h>

#include <cstdint>

#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {
namespace {

void wake(int fd) {
    const std::uint64_t one = 1;
    // Writes an eight-byte count of one, as an eventfd expects; the result is ignored.
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

}  // namespace

bool QuorProcessCancellation::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

void QuorProcessCancellation::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    wake(wakeFd_);
}

void QuorProcessCancellation::attach(pid_t pid, int wakeFd) {
    std::lock_guard guard(lock_);
    pid_ = pid;
    wakeFd_ = wakeFd;
    if (cancelled_ && pid_ > 0) ::kill(pid_, SIGTERM);
}

void QuorProcessCancellation::detach() {
    std::lock_guard guard(lock_);
    pid_ = -1;
    wakeFd_ = -1;
}

}  // namespace corvane
