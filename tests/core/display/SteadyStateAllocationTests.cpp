// Once a capture runs, frames reuse the grab, scaling, plane and JPEG buffers:
// the capture thread makes no C++ allocation per frame. Counted by replacing the
// global allocation functions of this test program (not under sanitizers, which
// bring their own).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "ManualPacingClock.hpp"
#include "TestScreen.hpp"
#include "support/XvfbServer.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_SANITIZED 1
#endif

#ifndef CORVANE_SANITIZED
namespace {
thread_local std::size_t allocationsOnThisThread = 0;
}

void* operator new(std::size_t size) {
    ++allocationsOnThisThread;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(DisplayCaptureAllocations, SteadyStateFramesAllocateNothing) {
#ifdef CORVANE_SANITIZED
    GTEST_SKIP() << "allocation counting needs the plain allocator";
#else
    testing::XvfbServer server(1280, 720);
    ASSERT_TRUE(server.running()) << server.failure();
    testing::ScopedDisplayVariable display(server.name().c_str());
    testing::TestScreen screen(server.name());
    ASSERT_TRUE(screen.connected());

    // The capture thread's allocation count at each frame, with the clock time of its tick;
    // reserved here, so that recording allocates nothing there.
    struct Frame {
        PacingClock::Clock::time_point at;
        std::size_t allocations;
    };
    std::mutex lock;
    std::vector<Frame> frames;
    frames.reserve(1024);
    const auto clock = std::make_shared<testing::ManualPacingClock>();
    WirelessDisplayStreamService service({.clock = clock});
    service.start(WirelessDisplayConfig::fromStoredValues(std::nullopt, 60, 0.72, 1000, true),
                  [&](std::span<const std::uint8_t>) {
                      std::lock_guard guard(lock);
                      if (frames.size() < frames.capacity()) frames.push_back({clock->now(), allocationsOnThisThread});
                  });
    // The run looks the monitors up again once a second, which may allocate: the counted
    // ticks come right after such a look and end before the next one.
    const auto started = clock->now();
    while (clock->now() <= started + 1s) ASSERT_TRUE(clock->tick());
    ASSERT_TRUE(clock->settle());
    const auto countedFrom = clock->now();
    for (int tick = 0; tick < 50; ++tick) {
        screen.fill(0, 0, 64, 64, static_cast<std::uint32_t>(tick * 0x030507));  // something new for every tick
        ASSERT_TRUE(clock->tick());
    }
    ASSERT_TRUE(clock->settle());
    service.stop();

    std::lock_guard guard(lock);
    std::vector<Frame> counted;
    for (const Frame& frame : frames) {
        if (frame.at > countedFrom) counted.push_back(frame);
    }
    ASSERT_GE(counted.size(), 25U) << "frames in 50 ticks of a changing screen";
    EXPECT_EQ(counted.back().allocations - counted.front().allocations, 0U)
        << "allocations in " << counted.size() << " frames";
#endif
}

}  // namespace
}  // namespace corvane
