#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/TempDir.hpp"

namespace corvane::testing {

// Open descriptors of this process, as the kernel lists them.
inline int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// True when this process has no child left, reaped or not.
inline bool hasNoChildren() {
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// A named pipe that a child script waits at (`waitCommand()`) until the test
// lets it go on, one step per release: output written in steps then arrives in
// separate reads however busy the machine is.
class StepGate {
public:
    explicit StepGate(std::filesystem::path path) : path_(std::move(path)) { ::mkfifo(path_.c_str(), 0600); }
    std::string waitCommand() const { return "read _ < '" + path_.string() + "'"; }
    // Blocks until the child opens the pipe for its next wait.
    void release() const { std::ofstream(path_) << '\n'; }

private:
    std::filesystem::path path_;
};

}  // namespace corvane::testing
