#include "kit/process/QuorChildSpawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

extern char** environ;

namespace corvane {
namespace {

void check(int rc, const char* what) {
    if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
        if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
            posix_spawn_file_actions_destroy(&actions);
            check(rc, "posix_spawnattr_init");
        }
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The inherited environment with the given entries written over it.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view line(*entry);
        if (!overrides.contains(std::string(line.substr(0, line.find('='))))) merged.emplace_back(line);
    }
    for (const auto& [key, value] : overrides) merged.push_back(key + "=" + value);
    return merged;
}

std::vector<char*> pointerVector(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

void connect(SpawnSetup& setup, int fd, int target) {
    if (fd >= 0) {
        check(posix_spawn_file_actions_adddup2(&setup.actions, fd, target), "posix_spawn adddup2");
    } else {
        check(posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0), "posix_spawn addopen");
    }
}

}  // namespace

int quorPollTimeout(std::optional<std::chrono::steady_clock::time_point> deadline,
                    std::chrono::steady_clock::time_point now) {
    if (!deadline) return -1;
    if (*deadline <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000));
}

pid_t QuorChildSpawn::launch() const {
    SpawnSetup setup;
    check(posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0), "posix_spawn addopen");
    connect(setup, stdoutFd, STDOUT_FILENO);
    connect(setup, stderrFd, STDERR_FILENO);
    // Descriptors that some library opened without O_CLOEXEC (a listening
    // socket, say) must not live on in a tool's long-running daemon.
    check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1), "posix_spawn addclosefrom");
    if (workingDirectory) {
        check(posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory->c_str()), "posix_spawn addchdir");
    }
    // The child starts with default signal handling and nothing blocked,
    // whatever this process ignores (SIGPIPE) or blocks.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    check(posix_spawnattr_setsigdefault(&setup.attributes, &all), "posix_spawnattr_setsigdefault");
    check(posix_spawnattr_setsigmask(&setup.attributes, &none), "posix_spawnattr_setsigmask");
    check(posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK), "posix_spawnattr_setflags");

    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(executable.string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvPointers = pointerVector(argv);

    std::vector<std::string> env;
    std::vector<char*> envPointers;
    char** envp = environ;
    if (environment) {
        env = mergedEnvironment(*environment);
        envPointers = pointerVector(env);
        envp = envPointers.data();
    }

    pid_t pid = -1;
    // glibc reports a failed exec (missing file, no permission, bad working
    // directory) through the return value, so no child is left behind.
    check(posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argvPointers.data(), envp), "posix_spawn");
    return pid;
}

}  // namespace corvane
