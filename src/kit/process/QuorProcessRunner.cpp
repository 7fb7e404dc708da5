#include "kit/process/QuorProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

#include "kit/foundation/Utf8.hpp"
#include "kit/process/QuorChildSpawn.hpp"

namespace corvane {
namespace {

constexpr std::size_t kTailLimit = 32768;
constexpr std::size_t kReadChunk = 65536;

[[noreturn]] void throwErrno(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

// Owns one descriptor; closes it exactly once.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int* out() { return &fd_; }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

void openPipe(Pipe& p) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throwErrno(errno, "pipe2");
    *p.read.out() = fds[0];
    *p.write.out() = fds[1];
}

// A pseudo-terminal in the place of a pipe: `read` is the master, `write` the
// slave that becomes the child's standard output. The slave is opened through
// the master (no lookup by name), both close on exec.
void openTerminal(Pipe& p) {
    *p.read.out() = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.read.get() < 0) throwErrno(errno, "posix_openpt");
    if (::unlockpt(p.read.get()) != 0) throwErrno(errno, "unlockpt");
    *p.write.out() = ::ioctl(p.read.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.write.get() < 0) throwErrno(errno, "TIOCGPTPEER");
    termios modes{};
    if (::tcgetattr(p.write.get(), &modes) != 0) throwErrno(errno, "tcgetattr");
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes arrive as written: no "\n" turned into "\r\n"
    if (::tcsetattr(p.write.get(), TCSANOW, &modes) != 0) throwErrno(errno, "tcsetattr");
    winsize size{};
    size.ws_row = 50;
    size.ws_col = kQuorTerminalColumns;
    if (::ioctl(p.read.get(), TIOCSWINSZ, &size) != 0) throwErrno(errno, "TIOCSWINSZ");
}

// One output stream of the child: its bounded capture and the UTF-8 carry for onOutput.
class StreamReader {
public:
    StreamReader(int fd, bool keepAll) : fd_(fd), keepAll_(keepAll) {}

    int fd() const { return fd_; }
    bool open() const { return open_; }
    std::string& captured() { return captured_; }

    // Reads what is available now. Returns false when nothing was read (end of file or would block).
    bool readOnce(const std::function<void(std::string_view)>& onOutput) {
        char chunk[kReadChunk];
        ssize_t n;
        do {
            n = ::read(fd_, chunk, sizeof chunk);
        } while (n < 0 && errno == EINTR);
        // A terminal's master reports EIO once no one holds the slave any more, after its last byte.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            open_ = false;
            return false;
        }
        if (n < 0) return false;
        const std::string_view bytes(chunk, static_cast<std::size_t>(n));
        append(bytes);
        if (onOutput) report(bytes, onOutput);
        return true;
    }

    // Reports a character left unfinished by the last read, as U+FFFD.
    void flush(const std::function<void(std::string_view)>& onOutput) {
        if (onOutput && !carry_.empty()) onOutput(utf8::repair(carry_));
        carry_.clear();
    }

private:
    void append(std::string_view bytes) {
        captured_.append(bytes);
        if (!keepAll_ && captured_.size() > kTailLimit) captured_.erase(0, captured_.size() - kTailLimit);
    }

    // A character split across two reads is held back (at most three bytes)
    // and reported whole with the next chunk.
    void report(std::string_view bytes, const std::function<void(std::string_view)>& onOutput) {
        carry_.append(bytes);
        const std::size_t complete = utf8::completePrefixLength(carry_);
        if (complete > 0) {
            const std::string_view head(carry_.data(), complete);
            if (utf8::isValid(head)) {
                onOutput(head);
            } else {
                onOutput(utf8::repair(head));
            }
        }
        carry_.erase(0, complete);
    }

    int fd_;
    bool keepAll_;
    bool open_ = true;
    std::string captured_;
    std::string carry_;
};

// The kernel sets close-on-exec on a pid descriptor by itself.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The launched child until it is reaped. If the run is left early (an
// exception from a callback or an allocation), the child is killed and reaped
// so that no zombie outlives the call.
class Child {
public:
    Child(pid_t pid, std::shared_ptr<QuorProcessCancellation> cancellation, int wakeFd)
        : pid_(pid), pidfd_(pidfdOpen(pid)), cancellation_(std::move(cancellation)) {
        if (cancellation_) cancellation_->attach(pid_, wakeFd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (reaped_) return;
        detach();
        ::kill(pid_, SIGKILL);
        reap();
    }

    // The descriptor that becomes readable when the child exits; -1 when the kernel has none.
    int exitFd() const { return pidfd_.get(); }

    // Safe until `finish`: the child stays a zombie until then, so its pid is not reused.
    void signal(int signalNumber) const { ::kill(pid_, signalNumber); }

    // True once the child has exited. It stays a zombie (its pid cannot be
    // reused) until `reap`, so a concurrent cancel() never signals a stranger.
    bool hasExited() const {
        siginfo_t info{};
        int rc;
        do {
            rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (rc < 0 && errno == EINTR);
        return rc < 0 || info.si_pid == pid_;
    }

    // Detaches from the token, then collects the status: the exit code, or the signal number.
    std::int32_t finish() {
        detach();
        return reap();
    }

private:
    void detach() {
        if (cancellation_) cancellation_->detach();
    }
    std::int32_t reap() {
        int status = 0;
        pid_t rc;
        do {
            rc = ::waitpid(pid_, &status, 0);
        } while (rc < 0 && errno == EINTR);
        reaped_ = true;
        if (rc < 0) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return WTERMSIG(status);
        return status;
    }

    pid_t pid_;
    Fd pidfd_;
    std::shared_ptr<QuorProcessCancellation> cancellation_;
    bool reaped_ = false;
};

}  // namespace

std::string QuorProcessResult::stdoutString() const { return utf8::repair(stdoutBytes); }
std::string QuorProcessResult::stderrString() const { return utf8::repair(stderrBytes); }

QuorProcessResult QuorProcessRunner::run(const QuorProcessRequest& request) {
    if (request.cancellation && request.cancellation->isCancelled()) throw QuorProcessError::cancelled();

    Pipe out, err;
    if (request.stdoutTerminal)
        openTerminal(out);
    else
        openPipe(out);
    openPipe(err);
    for (int fd : {out.read.get(), err.read.get()}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    // cancel() wakes the loop through this, so the grace before SIGKILL starts at once.
    Fd wake(request.cancellation ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1);
    if (request.cancellation && wake.get() < 0) throwErrno(errno, "eventfd");

    auto environment = request.environment;
    // A tool draws for a terminal only when it knows the kind (adb needs TERM, and not "dumb"):
    // vt100 is what the progress reader understands.
    if (request.stdoutTerminal && !(environment && environment->contains("TERM")))
        (environment ? *environment : environment.emplace())["TERM"] = "vt100";
    const QuorChildSpawn spawn{request.executable, request.arguments, request.workingDirectory, std::move(environment),
                               out.write.get(), err.write.get()};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Child child(spawn.launch(), request.cancellation, wake.get());
    out.write.reset();
    err.write.reset();

    // The time limit and the SIGTERM-then-SIGKILL escalation are deadlines of this loop.
    enum class Stop { none, terminating, killed } stop = Stop::none;
    bool timedOut = false;
    std::optional<Clock::time_point> nextStep;
    if (request.timeLimit) nextStep = started + *request.timeLimit;

    StreamReader streams[2] = {{out.read.get(), request.captureFullStdout}, {err.read.get(), false}};
    while (!child.hasExited()) {
        const Clock::time_point now = Clock::now();
        const bool cancelled = stop == Stop::none && request.cancellation && request.cancellation->isCancelled();
        if (cancelled || (stop != Stop::killed && nextStep && now >= *nextStep)) {
            if (stop == Stop::none) {
                // cancel() has sent SIGTERM itself; the time limit sends it here.
                if (!cancelled) {
                    timedOut = true;
                    child.signal(SIGTERM);
                }
                stop = Stop::terminating;
                nextStep = now + kQuorTerminationGrace;
            } else {
                child.signal(SIGKILL);
                stop = Stop::killed;
                nextStep.reset();
            }
        }

        pollfd fds[4];
        nfds_t count = 0;
        for (auto& s : streams) {
            if (s.open()) fds[count++] = {s.fd(), POLLIN, 0};
        }
        if (child.exitFd() >= 0) fds[count++] = {child.exitFd(), POLLIN, 0};
        if (wake.get() >= 0 && stop == Stop::none) fds[count++] = {wake.get(), POLLIN, 0};
        int timeout = quorPollTimeout(nextStep, now);
        // Without a pid descriptor the exit is noticed by looking again shortly.
        if (child.exitFd() < 0 && (timeout < 0 || timeout > 20)) timeout = 20;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR) throwErrno(errno, "poll");
        for (auto& s : streams) {
            if (s.open()) s.readOnce(request.onOutput);
        }
        // Both pipes at end of file does not mean the child is done, and a
        // child that exits may leave a daemon holding the pipes open: the
        // child's own exit ends the run.
    }

    // Everything the child wrote is in the pipes now (a terminal's master
    // waits for bytes still on their way before it answers a read); take what
    // is there without waiting for descendants that may still hold them.
    for (auto& s : streams) {
        while (s.open() && s.readOnce(request.onOutput)) {
        }
        s.flush(request.onOutput);
    }

    QuorProcessResult result;
    result.exitCode = child.finish();
    if (request.cancellation && request.cancellation->isCancelled()) throw QuorProcessError::cancelled();
    if (timedOut) throw QuorProcessError::timedOut(*request.timeLimit);
    result.stdoutBytes = std::move(streams[0].captured());
    result.stderrBytes = std::move(streams[1].captured());
    return result;
}

}  // namespace corvane
