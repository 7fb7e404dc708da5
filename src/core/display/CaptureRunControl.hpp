#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/display/PacingClock.hpp"

namespace corvane {

// Signals between the thread that starts or stops a capture and the capture thread:
// "go" once the run is installed, "stop" at any time, and sleeps that end early on stop.
// The run's time comes from its pacing clock.
class CaptureRunControl {
public:
    explicit CaptureRunControl(std::shared_ptr<PacingClock> clock);

    void arm();
    void requestStop();

    // Waits for arm() or requestStop(); true when armed and not stopped.
    bool waitUntilArmed();
    // Whether a stop was requested, without waiting.
    bool stopRequested();
    // The pacing clock's time.
    PacingClock::Clock::time_point now() { return clock_->now(); }
    // Sleeps until the clock reaches `deadline`; false when a stop was requested before or during the sleep.
    bool sleepUntil(PacingClock::Clock::time_point deadline);

private:
    const std::shared_ptr<PacingClock> clock_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopRequested_ = false;
};

}  // namespace corvane
