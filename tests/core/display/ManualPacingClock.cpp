/*
 * Lets a test drive the capture loop's time by hand. sleepUntil records its deadline and blocks
 * until the clock passes it or `interrupted` holds. settle waits for such a deadline still in the
 * future, and tick then moves the clock exactly there, releasing that one sleep.
 */
#include "ManualPacingClock.hpp"

namespace corvane::testing {

PacingClock::Clock::time_point ManualPacingClock::now() {
    std::lock_guard guard(lock_);
    return now_;
}

void ManualPacingClock::sleepUntil(Clock::time_point deadline, const std::function<bool()>& interrupted) {
    std::unique_lock guard(lock_);
    sleepingUntil_ = deadline;
    // Announcing the new deadline wakes a test blocked in settle.
    changed_.notify_all();
    changed_.wait(guard, [&] { return now_ >= deadline || interrupted(); });
    sleepingUntil_.reset();
}

void ManualPacingClock::wake() {
    { std::lock_guard guard(lock_); }
    changed_.notify_all();
}

void ManualPacingClock::advance(Clock::duration step) {
    {
        std::lock_guard guard(lock_);
        now_ += step;
    }
    changed_.notify_all();
}

std::optional<PacingClock::Clock::time_point> ManualPacingClock::settle() {
    std::unique_lock guard(lock_);
    // Generous: the loop runs on a machine shared with builds.
    changed_.wait_for(guard, std::chrono::seconds(20), [&] { return sleepingUntil_ && now_ < *sleepingUntil_; });
    // Gives nothing after the 20 s timeout, or when the loop is not asleep or its deadline has
    // already passed.
    if (!sleepingUntil_ || now_ >= *sleepingUntil_) return std::nullopt;
    return sleepingUntil_;
}

std::optional<PacingClock::Clock::time_point> ManualPacingClock::tick() {
    const auto deadline = settle();
    if (deadline) advance(*deadline - now());
    return deadline;
}

}  // namespace corvane::testing
