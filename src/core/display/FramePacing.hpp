#pragma once

#include <chrono>

namespace corvane::framepacing {

using Clock = std::chrono::steady_clock;

// Shortest time between two live frames: 1 / fps, or one second below 2 fps.
Clock::duration liveInterval(int targetFPS);

// Pause between two screenshots: 1 / r with r = fps limited to 1...30 (below 2 counts as 1),
// so the screenshot loop never exceeds 30 frames per second.
Clock::duration screenshotInterval(int targetFPS);

// The next live tick after `previous` on the grid of `interval`, later than `now`:
// ticks that passed while a frame was being encoded are dropped, never caught up.
Clock::time_point nextLiveTick(Clock::time_point previous, Clock::duration interval, Clock::time_point now);

}  // namespace corvane::framepacing
