/*
 * Starts a test's helper program with its standard output on a pipe and ends it on demand. The
 * constructor forks and sets the child to be killed when its parent dies. It then adds the
 * environment entries, points stdout at the pipe and stdin and stderr at /dev/null, and execs the
 * program through PATH. Any failure before the fork leaves pid_ at -1, so running() is false and
 * readLine returns nothing. readLine keeps partial output in pending_ between calls, and stop
 * sends SIGTERM and reaps the child; the destructor calls stop and then closes the pipe.
 */
#include "support/HelperProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::testing {

HelperProcess::HelperProcess(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; only the copy made by dup2 onto
    // stdout survives the exec.
    if (arguments.empty() || pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    // argv points into `arguments`, which is not changed again, so the pointers stay valid through
    // fork and exec.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the child has already been reparented, and
        // the death signal would never come.
        if (getppid() != parent) _exit(127);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        dup2(fds[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Exit code 127 when exec fails; the parent sees this only as a pipe that reaches end of
        // file.
        _exit(127);
    }
    // The parent closes its write end so that reads see end of file once the child exits.
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return;
    }
    pid_ = child;
    stdout_ = fds[0];
}

HelperProcess::~HelperProcess() {
    stop();
    if (stdout_ >= 0) close(stdout_);
}

std::optional<std::string> HelperProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // A whole line left over from an earlier read is returned without polling again.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (stdout_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd readable{stdout_, POLLIN, 0};
        // A timeout, a poll error, end of file or a read error all give nullopt; any partial line
        // stays in pending_.
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = read(stdout_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void HelperProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace corvane::testing
