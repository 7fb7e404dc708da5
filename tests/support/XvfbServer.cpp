/*
 * Starts a private Xvfb server and finds its display number, and sets DISPLAY for a scope. The
 * constructor forks Xvfb with -displayfd pointing at a pipe's write end, then reads until a
 * newline; each poll waits up to 15 s. On success name_ becomes ":" plus that number (a reply
 * "99\n" gives ":99"). On failure failure_ holds a reason, and a started child is stopped. The
 * destructor stops the server, and ScopedDisplayVariable sets or removes DISPLAY and puts back the
 * earlier state when it goes out of scope.
 */
#include "support/XvfbServer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace corvane::testing {

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& extraArguments) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "pipe failed";
        return;
    }
    // Xvfb is told the descriptor by its number, which stays the same in the child after fork.
    const std::string fd = std::to_string(fds[1]);
    // Screen 0 always has 24-bit depth.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
                                          "-noreset"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // Only the child clears close-on-exec, so Xvfb inherits the write end while the parent's
        // copy is closed below.
        fcntl(fds[1], F_SETFD, 0);  // the write end goes to Xvfb
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        failure_ = "fork failed";
        return;
    }
    pid_ = child;
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    // Stops at the first newline, at a 15 s poll timeout, or when Xvfb exits and the pipe reaches
    // end of file.
    while (number.find('\n') == std::string::npos && poll(&readable, 1, 15000) > 0) {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // Without a complete line no display is known, so the started server is stopped.
    if (number.empty() || number.find('\n') == std::string::npos) {
        failure_ = "Xvfb did not start (is the xvfb package installed?)";
        stop();
        return;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

ScopedDisplayVariable::ScopedDisplayVariable(const char* value) {
    // A null value removes DISPLAY instead of setting it.
    const char* current = std::getenv("DISPLAY");
    hadValue_ = current != nullptr;
    if (current) previous_ = current;
    if (value) {
        setenv("DISPLAY", value, 1);
    } else {
        unsetenv("DISPLAY");
    }
}

ScopedDisplayVariable::~ScopedDisplayVariable() {
    // Restores DISPLAY exactly, including removing it if it was absent before.
    if (hadValue_) {
        setenv("DISPLAY", previous_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace corvane::testing
