#pragma once

// The built `corvane` against the fake adb of the Android tests, on pipes or
// with a pseudo-terminal on one of its output streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/android/AndroidFakeTools.hpp"
#include "kit/process/QuorProcessRunner.hpp"

extern char** environ;

namespace corvane::testing {

inline std::string corvaneProgram() { return std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane"; }

// The Android tests' fake world, found by the command line through CORVANE_TOOL_DIRS.
class CommandLineFakes : public FakeAndroidTools {
public:
    CommandLineFakes() {
        environment().unset("ANDROID_SERIAL");
        environment().set("CORVANE_TOOL_DIRS", tools().string());
        environment().set("LANGUAGE", "en");
        environment().set("LC_ALL", "C.UTF-8");
    }

    // `corvane ARGUMENTS` on pipes, with `extra` added to the environment.
    QuorProcessResult corvane(std::vector<std::string> arguments, std::map<std::string, std::string> extra = {}) {
        QuorProcessRequest request;
        request.executable = corvaneProgram();
        request.arguments = std::move(arguments);
        request.environment = std::move(extra);
        return QuorProcessRunner::run(request);
    }

    // `adb devices -l` lists these serials as ready devices.
    void listDevices(const std::vector<std::string>& serials) {
        std::string out = "List of devices attached\n";
        for (const auto& serial : serials) out += serial + "  device usb:1-1 product:p model:Pixel_8 device:d\n";
        answer({"devices", "-l"}, out);
    }
};

// One run of `corvane` whose standard output or standard error is a terminal.
struct TerminalRun {
    int status = -1;
    std::string terminal;  // what reached the terminal
    std::string piped;     // the other stream
};

enum class TerminalStream { output = STDOUT_FILENO, error = STDERR_FILENO };

// Runs `corvane ARGUMENTS` with a pseudo-terminal on `stream` and a pipe on the
// other. `whileRunning`, when given, is called with the child's pid and what has
// reached the terminal and the pipe so far until it returns true. Bounded by `limit`.
inline TerminalRun runWithTerminal(const std::vector<std::string>& arguments, TerminalStream stream,
                                   const std::function<bool(pid_t, const TerminalRun&)>& whileRunning = {},
                                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    TerminalRun run;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return run;
    }
    int pipeFds[2];
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int terminalFd = static_cast<int>(stream);
    posix_spawn_file_actions_adddup2(&actions, slave, terminalFd);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], terminalFd == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> argv{corvaneProgram()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start corvane";
        ::close(master);
        ::close(pipeFds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool waiting = static_cast<bool>(whileRunning);
    bool terminalOpen = true, pipeOpen = true;
    while ((terminalOpen || pipeOpen) && std::chrono::steady_clock::now() < deadline) {
        if (waiting && whileRunning(pid, run)) waiting = false;
        pollfd entries[2] = {{terminalOpen ? master : -1, POLLIN, 0}, {pipeOpen ? pipeFds[0] : -1, POLLIN, 0}};
        if (::poll(entries, 2, 50) <= 0) continue;
        char chunk[4096];
        if (entries[0].revents != 0) {
            const auto got = ::read(master, chunk, sizeof chunk);  // EIO once every writer has gone
            if (got <= 0) terminalOpen = false; else run.terminal.append(chunk, static_cast<std::size_t>(got));
        }
        if (entries[1].revents != 0) {
            const auto got = ::read(pipeFds[0], chunk, sizeof chunk);
            if (got <= 0) pipeOpen = false; else run.piped.append(chunk, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "corvane did not end in time";
        ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(master);
    ::close(pipeFds[0]);
    return run;
}

}  // namespace corvane::testing
