/*
 * Blocks SIGINT and SIGTERM and reads them from a signalfd, with an eventfd as a second source
 * that other threads can trigger. wait polls both and reports which one fired. waitForWake polls
 * only the eventfd.
 */
#include "cli/StopSignals.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace corvane::cli {
namespace {

// poll() that outlasts interruptions.
void pollRetrying(pollfd* entries, nfds_t count) {
    // A timeout of -1 waits with no limit. An EINTR restarts the poll.
    while (::poll(entries, count, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

StopSignals::StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Only the calling thread's mask changes. Threads it starts later inherit it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
}

StopSignals::~StopSignals() {
    ::close(signalFd_);
    ::close(wakeFd_);
}

void StopSignals::wake() {
    // Adds 1 to the eventfd counter. Nothing here reads the counter back, so after one wake every
    // later wait or waitForWake returns at once.
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

bool StopSignals::wait() {
    pollfd entries[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    pollRetrying(entries, 2);
    // A readable signalfd wins when both are ready.
    if (entries[0].revents == 0) return false;
    // Reading takes the pending signal, so the next wait does not return at once on the same one.
    signalfd_siginfo taken{};
    (void)!::read(signalFd_, &taken, sizeof taken);
    return true;
}

void StopSignals::waitForWake() {
    pollfd entry{wakeFd_, POLLIN, 0};
    pollRetrying(&entry, 1);
}

}  // namespace corvane::cli
