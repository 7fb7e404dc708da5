#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// How long a child that was asked to end (SIGTERM) may take before it is
// killed (SIGKILL): tools that trap or ignore SIGTERM cannot hang Corvane.
inline constexpr std::chrono::milliseconds kQuorTerminationGrace{2'000};

// The poll() timeout in milliseconds until `deadline` (rounded up, never
// negative); -1, waiting without limit, when there is none.
int quorPollTimeout(std::optional<std::chrono::steady_clock::time_point> deadline,
                    std::chrono::steady_clock::time_point now);

// Starts a program the way every child of Corvane starts: no shell, standard
// input from /dev/null, default signal handling with nothing blocked, and no
// descriptor above standard error inherited.
struct QuorChildSpawn {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // without the program name
    std::optional<std::filesystem::path> workingDirectory;
    // When present: the inherited environment with these entries added or replaced.
    std::optional<std::map<std::string, std::string>> environment;
    int stdoutFd = -1;  // -1: /dev/null
    int stderrFd = -1;  // -1: /dev/null

    // Returns the child's pid; throws std::system_error when it cannot be launched
    // (a failed exec is reported here too, so no child is left behind).
    pid_t launch() const;
};

}  // namespace corvane
