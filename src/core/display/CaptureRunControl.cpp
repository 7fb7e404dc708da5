#include "core/display/CaptureRunControl.hpp"

namespace corvane {

void CaptureRunControl::arm() {
    {
        std::lock_guard guard(lock_);
        armed_ = true;
    }
    changed_.notify_all();
}

void CaptureRunControl::requestStop() {
    {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
    }
    changed_.notify_all();
}

bool CaptureRunControl::waitUntilArmed() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return armed_ || stopRequested_; });
    return !stopRequested_;
}

bool CaptureRunControl::stopRequested() {
    std::lock_guard guard(lock_);
    return stopRequested_;
}

bool CaptureRunControl::sleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(lock_);
    return !changed_.wait_until(guard, deadline, [&] { return stopRequested_; });
}

}  // namespace corvane
