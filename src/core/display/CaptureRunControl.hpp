#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane {

// Signals between the thread that starts or stops a capture and the capture thread:
// "go" once the run is installed, "stop" at any time, and sleeps that end early on stop.
class CaptureRunControl {
public:
    void arm();
    void requestStop();

    // Waits for arm() or requestStop(); true when armed and not stopped.
    bool waitUntilArmed();
    // Whether a stop was requested, without waiting.
    bool stopRequested();
    // Sleeps until `deadline`; false when a stop was requested before or during the sleep.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopRequested_ = false;
};

}  // namespace corvane
