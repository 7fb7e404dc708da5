#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A long-running child of the Android service (a scrcpy mirror window or the
// device-log stream). It is started with posix_spawn, never through a shell,
// and watched by a thread of its own that reads its output, notices when it
// exits by itself and reaps it, so no zombie is left behind. The watcher holds
// a reference until it is done, so the object outlives its exit handler.
class AndroidChildProcess {
public:
    using OutputHandler = std::function<void(std::string_view chunk)>;
    // Called on the watcher thread once the child has been reaped and its
    // output drained; `status` is the exit status, or the signal number.
    using ExitHandler = std::function<void(const AndroidChildProcess& child, std::int32_t status)>;

    struct Launch {
        std::filesystem::path executable;
        std::vector<std::string> arguments;  // without the program name
        // Entries added to (or replacing) the inherited environment.
        std::map<std::string, std::string> environment;
        // When set, standard output and standard error share one pipe read by
        // the watcher; otherwise both go to the null device. Standard input is
        // always the null device.
        OutputHandler onOutput;
        ExitHandler onExit;
    };

    // Throws std::system_error when the child cannot be started.
    static std::shared_ptr<AndroidChildProcess> start(Launch launch);

    AndroidChildProcess(const AndroidChildProcess&) = delete;
    AndroidChildProcess& operator=(const AndroidChildProcess&) = delete;

    bool isRunning() const;
    // SIGTERM, unless the child has already exited (its pid may belong to someone else then).
    void terminate();
    // Terminates the child, waits up to `grace` for it to exit, then kills it,
    // and waits until the exit handler has returned.
    void stopAndWait(std::chrono::milliseconds grace);
    // True once the exit handler has returned.
    bool isFinished() const;

private:
    AndroidChildProcess(pid_t pid, int outputFd, Launch launch);
    void watch();
    void pumpOutput();
    void drainOutput();
    void signal(int signalNumber);

    pid_t pid_;
    int outputFd_;
    Launch launch_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool exited_ = false;
    bool finished_ = false;
};

}  // namespace corvane
