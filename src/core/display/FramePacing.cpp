#include "core/display/FramePacing.hpp"

#include <algorithm>

namespace corvane::framepacing {

namespace {

// Never zero, even for a rate above 10^9 from an unchecked stored setting: the ticks divide by it.
Clock::duration perSecond(int rate) {
    return std::max(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / rate)),
                    Clock::duration{1});
}

}  // namespace

Clock::duration liveInterval(int targetFPS) { return perSecond(targetFPS < 2 ? 1 : targetFPS); }

Clock::duration screenshotInterval(int targetFPS) { return perSecond(targetFPS < 2 ? 1 : std::min(targetFPS, 30)); }

Clock::time_point nextLiveTick(Clock::time_point previous, Clock::duration interval, Clock::time_point now) {
    const Clock::time_point next = previous + interval;
    if (next > now) return next;
    const auto missed = (now - next) / interval + 1;
    return next + missed * interval;
}

}  // namespace corvane::framepacing
