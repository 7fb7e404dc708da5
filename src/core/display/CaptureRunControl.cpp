/*
 * Two flags share one mutex. arm and requestStop set them and wake every waiter on changed_;
 * requestStop also wakes the pacing clock, so a capture thread in sleepUntil ends its sleep early.
 */
#include "core/display/CaptureRunControl.hpp"

namespace corvane {

CaptureRunControl::CaptureRunControl(std::shared_ptr<PacingClock> clock) : clock_(std::move(clock)) {}

void CaptureRunControl::arm() {
    {
        std::lock_guard guard(lock_);
        armed_ = true;
    }
    // The flag is set under the lock, so a waiter checking its predicate cannot miss it.
    changed_.notify_all();
}

void CaptureRunControl::requestStop() {
    {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
    }
    changed_.notify_all();
    clock_->wake();
}

bool CaptureRunControl::waitUntilArmed() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return armed_ || stopRequested_; });
    // When both arm and requestStop happened, the stop wins.
    return !stopRequested_;
}

bool CaptureRunControl::stopRequested() {
    std::lock_guard guard(lock_);
    return stopRequested_;
}

bool CaptureRunControl::sleepUntil(PacingClock::Clock::time_point deadline) {
    clock_->sleepUntil(deadline, [this] { return stopRequested(); });
    return !stopRequested();
}

}  // namespace corvane
