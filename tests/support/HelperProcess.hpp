#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

// A helper program of a test (dbus-daemon, pulseaudio, a test player) with a pipe on
// its standard output. It dies with the test process and is ended at destruction.
class HelperProcess {
public:
    // `arguments[0]` is looked up in PATH; `environment` entries are added or replaced.
    explicit HelperProcess(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment = {});
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of standard output without its line feed, or nothing within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // SIGTERM, then waits for the child.
    void stop();

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string pending_;
};

}  // namespace corvane::testing
