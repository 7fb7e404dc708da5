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

// A named pipe that a child script waits at (`waitCommand(n)`) until the test
// lets it go on, one step per release: output written in steps then arrives in
// separate reads however busy the machine is.
class StepGate {
public:
    explicit StepGate(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }
    // Wait number `index` (0, 1, ...) has a pipe of its own: a release still
    // closing its end of one pipe can never satisfy the next wait.
    std::string waitCommand(int index) const { return "read _ < '" + step(index).string() + "'"; }
    // Blocks until the child opens the pipe of its next wait.
    void release() const { std::ofstream(step(releases_++)) << '\n'; }

private:
    std::filesystem::path step(int index) const {
        auto path = folder_ / std::to_string(index);
        ::mkfifo(path.c_str(), 0600);
        return path;
    }

    std::filesystem::path folder_;
    mutable int releases_ = 0;
};

}  // namespace corvane::testing
