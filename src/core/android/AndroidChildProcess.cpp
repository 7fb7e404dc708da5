#include "core/android/AndroidChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/process/QuorChildSpawn.hpp"

namespace corvane {
namespace {

constexpr std::size_t kReadChunk = 65536;

[[noreturn]] void throwErrno(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

std::int32_t statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
    return waitStatus;
}

}  // namespace

std::shared_ptr<AndroidChildProcess> AndroidChildProcess::start(Launch launch) {
    int pipeFds[2] = {-1, -1};
    if (launch.onOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) throwErrno(errno, "pipe2");
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const auto closeAll = [&] {
        for (int& fd : pipeFds)
            if (fd >= 0) ::close(std::exchange(fd, -1));
        if (wakeFd >= 0) ::close(wakeFd);
    };
    if (wakeFd < 0) {
        const int error = errno;
        closeAll();
        throwErrno(error, "eventfd");
    }

    pid_t pid = -1;
    try {
        // Without an output handler the child's output goes to /dev/null.
        const int outputFd = launch.onOutput ? pipeFds[1] : -1;
        pid = QuorChildSpawn{launch.executable, launch.arguments, std::nullopt, launch.environment, outputFd, outputFd}
                  .launch();
    } catch (...) {
        closeAll();
        throw;
    }
    if (pipeFds[1] >= 0) ::close(std::exchange(pipeFds[1], -1));

    try {
        std::shared_ptr<AndroidChildProcess> child(new AndroidChildProcess(pid, pipeFds[0], wakeFd, std::move(launch)));
        // The watcher keeps the child alive until it has reaped it and reported the exit.
        std::thread([child] { child->watch(); }).detach();
        return child;
    } catch (...) {
        // Without a watcher nobody would reap the child or read its pipe: end it here.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        closeAll();
        throw;
    }
}

AndroidChildProcess::AndroidChildProcess(pid_t pid, int outputFd, int wakeFd, Launch launch)
    : pid_(pid), outputFd_(outputFd), wakeFd_(wakeFd), launch_(std::move(launch)) {}

bool AndroidChildProcess::isRunning() const {
    std::lock_guard guard(lock_);
    return !exited_;
}

bool AndroidChildProcess::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

void AndroidChildProcess::signal(int signalNumber) {
    // The child stays a zombie until the watcher reaps it under this lock, so
    // its pid cannot have been reused while `exited_` is false.
    std::lock_guard guard(lock_);
    if (!exited_) ::kill(pid_, signalNumber);
}

void AndroidChildProcess::terminate() {
    std::lock_guard guard(lock_);
    if (exited_) return;
    ::kill(pid_, SIGTERM);
    if (!killAt_) {
        killAt_ = std::chrono::steady_clock::now() + kQuorTerminationGrace;
        const std::uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
}

void AndroidChildProcess::stopAndWait() {
    terminate();
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return finished_; });
}

void AndroidChildProcess::handlerFailed(const char* what) {
    if (!launch_.onHandlerFailure) return;
    try {
        launch_.onHandlerFailure(what);
    } catch (...) {
        // The report is best effort; the watcher must go on to reap the child.
    }
}

void AndroidChildProcess::report(std::string_view chunk) {
    if (outputFailed_) return;
    try {
        launch_.onOutput(chunk);
        return;
    } catch (const std::exception& error) {
        handlerFailed(error.what());
    } catch (...) {
        handlerFailed("unknown exception");
    }
    // Nobody takes the output any more: end the child; its exit is still reported.
    outputFailed_ = true;
    terminate();
}

void AndroidChildProcess::watch() {
    waitForExit();

    // Reap under the lock, so terminate() never signals a pid that the system
    // has handed to another process.
    std::int32_t status = -1;
    {
        std::lock_guard guard(lock_);
        int waitStatus = 0;
        pid_t rc;
        do {
            rc = ::waitpid(pid_, &waitStatus, 0);
        } while (rc < 0 && errno == EINTR);
        if (rc == pid_) status = statusOf(waitStatus);
        exited_ = true;
    }
    changed_.notify_all();

    if (outputFd_ >= 0) {
        drainOutput();
        ::close(outputFd_);
    }
    ::close(wakeFd_);
    if (launch_.onExit) {
        try {
            launch_.onExit(*this, status);
        } catch (const std::exception& error) {
            handlerFailed(error.what());
        } catch (...) {
            handlerFailed("unknown exception");
        }
    }
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    changed_.notify_all();
}

// Reads the pipe while the child runs, and kills the child when the grace after
// terminate() runs out. Returns once the child has exited (it is not reaped yet);
// a descendant that keeps the pipe open cannot hold the watcher.
void AndroidChildProcess::waitForExit() {
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    std::string chunk(kReadChunk, '\0');
    bool pipeOpen = outputFd_ >= 0;
    bool killed = false;
    const auto hasExited = [this] {
        siginfo_t info{};
        int rc;
        do {
            rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (rc < 0 && errno == EINTR);
        return rc < 0 || info.si_pid == pid_;
    };
    while (!hasExited()) {
        const auto now = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> killAt;
        {
            std::lock_guard guard(lock_);
            killAt = killAt_;
        }
        if (killAt && !killed && now >= *killAt) {
            ::kill(pid_, SIGKILL);  // not reaped yet: the pid is still ours
            killed = true;
        }
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {wakeFd_, POLLIN, 0};
        if (exitFd >= 0) fds[count++] = {exitFd, POLLIN, 0};
        const nfds_t pipeIndex = count;
        if (pipeOpen) fds[count++] = {outputFd_, POLLIN, 0};
        int timeout = quorPollTimeout(killed ? std::nullopt : killAt, now);
        // Without a pid descriptor the exit is noticed by looking again shortly.
        if (exitFd < 0 && (timeout < 0 || timeout > 20)) timeout = 20;
        if (::poll(fds, count, timeout) < 0) continue;
        if (fds[0].revents != 0) {
            std::uint64_t ignored;
            (void)!::read(wakeFd_, &ignored, sizeof ignored);
        }
        if (pipeOpen && fds[pipeIndex].revents != 0) {
            const ssize_t n = ::read(outputFd_, chunk.data(), chunk.size());
            if (n > 0)
                report(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            else if (n == 0 || errno != EINTR)
                pipeOpen = false;
        }
    }
    if (exitFd >= 0) ::close(exitFd);
}

// What the child wrote before it exited is still in the pipe: take it without
// waiting for descendants that may hold the pipe open.
void AndroidChildProcess::drainOutput() {
    ::fcntl(outputFd_, F_SETFL, ::fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
    std::string chunk(kReadChunk, '\0');
    while (true) {
        const ssize_t n = ::read(outputFd_, chunk.data(), chunk.size());
        if (n > 0) {
            report(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

}  // namespace corvane
