#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace corvane {

// The token of one listener: while it exists, `handler` runs on the token's own
// thread for every posting of one notification name on the session bus (and
// once after `firstCallAfter`, when given, whether or not there is a bus).
// Handlers run one at a time; a graphical host forwards them to its UI thread.
// Destroying the token stops the listening and waits for a running handler.
// With `ownedName`, the token also owns that well-known name on the session
// bus while it lives (when nobody else does), which is how other applications
// see this one running.
class QuorSuiteObserver {
public:
    QuorSuiteObserver(const std::string& notificationName, std::function<void()> handler,
                      std::optional<std::chrono::milliseconds> firstCallAfter = std::nullopt,
                      const std::optional<std::string>& ownedName = std::nullopt);
    ~QuorSuiteObserver();
    QuorSuiteObserver(const QuorSuiteObserver&) = delete;
    QuorSuiteObserver& operator=(const QuorSuiteObserver&) = delete;

    // Whether notifications can arrive (a session bus was found and the match installed).
    bool isListening() const { return bus_ != nullptr; }
    // Waits at most `limit` for the call after `firstCallAfter` to have returned;
    // whether it has. A listener that must not race its own start-up pass waits here.
    bool waitForFirstCall(std::chrono::milliseconds limit) const;

private:
    void run(std::optional<std::chrono::steady_clock::time_point> firstCallAt);

    std::function<void()> handler_;
    void* bus_ = nullptr;  // sd_bus*, used only by the thread once it runs
    int wakeFd_ = -1;
    mutable std::mutex firstCallMutex_;
    mutable std::condition_variable firstCallEnded_;
    bool firstCallDone_ = false;
    std::thread thread_;
};

}  // namespace corvane
