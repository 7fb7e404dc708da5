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
// A stopped child that is still there kQuorTerminationGrace after SIGTERM is
// killed by the watcher. A handler that throws never ends the program: an
// output handler's failure stops the child, and both are reported.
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
        // Told (on the watcher thread) what a throwing handler threw.
        std::function<void(const std::string& what)> onHandlerFailure;
    };

    // Throws std::system_error when the child cannot be started.
    static std::shared_ptr<AndroidChildProcess> start(Launch launch);

    AndroidChildProcess(const AndroidChildProcess&) = delete;
    AndroidChildProcess& operator=(const AndroidChildProcess&) = delete;

    bool isRunning() const;
    // SIGTERM, unless the child has already exited (its pid may belong to
    // someone else then); SIGKILL follows after the grace.
    void terminate();
    // Terminates the child and waits until the exit handler has returned.
    void stopAndWait();
    // True once the exit handler has returned.
    bool isFinished() const;
    // True once the output handler has thrown; for the exit handler (watcher thread).
    bool outputHandlerFailed() const { return outputFailed_; }

private:
    AndroidChildProcess(pid_t pid, int outputFd, int wakeFd, Launch launch);
    void watch();
    void waitForExit();
    // Hands a chunk to the output handler unless it has failed before.
    void report(std::string_view chunk);
    void drainOutput();
    void signal(int signalNumber);
    void handlerFailed(const char* what);

    pid_t pid_;
    int outputFd_;
    int wakeFd_;  // an eventfd: terminate() wakes the watcher to start the grace
    Launch launch_;
    bool outputFailed_ = false;  // watcher thread only
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::optional<std::chrono::steady_clock::time_point> killAt_;
    bool exited_ = false;
    bool finished_ = false;
};

}  // namespace corvane
