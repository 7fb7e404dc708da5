#include "core/android/AndroidChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    const auto closePipe = [&] {
        for (int& fd : pipeFds)
            if (fd >= 0) ::close(std::exchange(fd, -1));
    };

    pid_t pid = -1;
    try {
        // Without an output handler the child's output goes to /dev/null.
        const int outputFd = launch.onOutput ? pipeFds[1] : -1;
        pid = QuorChildSpawn{launch.executable, launch.arguments, std::nullopt, launch.environment, outputFd, outputFd}
                  .launch();
    } catch (...) {
        closePipe();
        throw;
    }
    if (pipeFds[1] >= 0) ::close(std::exchange(pipeFds[1], -1));

    try {
        std::shared_ptr<AndroidChildProcess> child(new AndroidChildProcess(pid, pipeFds[0], std::move(launch)));
        // The watcher keeps the child alive until it has reaped it and reported the exit.
        std::thread([child] { child->watch(); }).detach();
        return child;
    } catch (...) {
        // Without a watcher nobody would reap the child or read its pipe: end it here.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        closePipe();
        throw;
    }
}

AndroidChildProcess::AndroidChildProcess(pid_t pid, int outputFd, Launch launch)
    : pid_(pid), outputFd_(outputFd), launch_(std::move(launch)) {}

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

void AndroidChildProcess::terminate() { signal(SIGTERM); }

void AndroidChildProcess::stopAndWait(std::chrono::milliseconds grace) {
    terminate();
    {
        std::unique_lock guard(lock_);
        if (changed_.wait_for(guard, grace, [this] { return exited_; })) {
            changed_.wait(guard, [this] { return finished_; });
            return;
        }
    }
    signal(SIGKILL);
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return finished_; });
}

void AndroidChildProcess::watch() {
    if (outputFd_ >= 0) pumpOutput();

    // Wait without reaping, then reap under the lock, so terminate() never
    // signals a pid that the system has handed to another process.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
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
    if (launch_.onExit) launch_.onExit(*this, status);
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    changed_.notify_all();
}

// Reads the pipe until the child exits (noticed through a pid descriptor) or
// the pipe ends. A descendant that keeps the pipe open cannot hold the stream.
void AndroidChildProcess::pumpOutput() {
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    std::string chunk(kReadChunk, '\0');
    bool pipeOpen = true;
    while (pipeOpen) {
        pollfd fds[2] = {{outputFd_, POLLIN, 0}, {exitFd, POLLIN, 0}};
        const int ready = ::poll(fds, exitFd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(outputFd_, chunk.data(), chunk.size());
            if (n > 0)
                launch_.onOutput(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            else if (n == 0 || errno != EINTR)
                pipeOpen = false;
            continue;
        }
        if (exitFd >= 0 && fds[1].revents != 0) break;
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
            launch_.onOutput(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

}  // namespace corvane
