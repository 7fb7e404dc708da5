#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::testing {

// A private Xvfb on a display number the server picks itself (-displayfd), so tests
// never touch the user's display. The server dies with the test process.
class XvfbServer {
public:
    // `extraArguments` go to Xvfb as given (for example "-extension", "RANDR" to leave RandR out).
    XvfbServer(int width, int height, const std::vector<std::string>& extraArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }  // ":N"
    pid_t pid() const { return pid_; }
    const std::string& failure() const { return failure_; }

    // Ends the server and waits for it.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string failure_;
};

// Sets DISPLAY (or unsets it for nullptr) until the end of the scope.
class ScopedDisplayVariable {
public:
    explicit ScopedDisplayVariable(const char* value);
    ~ScopedDisplayVariable();
    ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
    ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

private:
    bool hadValue_;
    std::string previous_;
};

}  // namespace corvane::testing
