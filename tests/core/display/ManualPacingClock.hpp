#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/display/PacingClock.hpp"

namespace corvane::testing {

// A pacing clock that stands still until the test moves it. The capture loop going
// to sleep is its readiness signal: everything due until now has been done.
class ManualPacingClock final : public PacingClock {
public:
    Clock::time_point now() override;
    void sleepUntil(Clock::time_point deadline, const std::function<bool()>& interrupted) override;
    void wake() override;

    // Moves the clock forward by `step` (time passing on the capture thread while it works).
    void advance(Clock::duration step);
    // Waits (bounded) until the capture loop sleeps for a time still to come; that time,
    // nothing when it did not get there.
    std::optional<Clock::time_point> settle();
    // One tick of the loop: settles, then moves the clock to the time it sleeps until.
    std::optional<Clock::time_point> tick();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Clock::time_point now_{std::chrono::hours(1)};
    std::optional<Clock::time_point> sleepingUntil_;
};

}  // namespace corvane::testing
