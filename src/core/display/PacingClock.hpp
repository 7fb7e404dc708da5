#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

// The time a capture run paces its frames and measures its rate by: the steady clock,
// or in tests a clock they move by hand, so that rates and "nothing in N ticks" are
// checked tick by tick instead of over wall-clock time.
class PacingClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PacingClock() = default;

    virtual Clock::time_point now() = 0;
    // Blocks until now() reaches `deadline` or `interrupted()` holds; the condition is
    // looked at again whenever wake() is called.
    virtual void sleepUntil(Clock::time_point deadline, const std::function<bool()>& interrupted) = 0;
    virtual void wake() = 0;

    // A new clock that follows std::chrono::steady_clock.
    static std::shared_ptr<PacingClock> steady();
};

}  // namespace corvane
