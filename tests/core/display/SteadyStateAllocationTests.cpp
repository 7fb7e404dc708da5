// Once a capture runs, frames reuse the grab, scaling, plane and JPEG buffers:
// the capture thread makes no C++ allocation per frame. Counted by replacing the
// global allocation functions of this test program (not under sanitizers, which
// bring their own).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>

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
    testing::ScreenAnimation animation(server.name());

    constexpr int firstCounted = 20;
    constexpr int lastCounted = 50;
    std::atomic<int> frames{0};
    std::atomic<std::size_t> atFirst{0};
    std::atomic<std::size_t> atLast{0};
    std::promise<void> done;
    WirelessDisplayStreamService service;
    service.start(WirelessDisplayConfig::fromStoredValues(std::nullopt, 60, 0.72, 1000, true),
                  [&](std::span<const std::uint8_t>) {
                      const int frame = frames.fetch_add(1) + 1;
                      if (frame == firstCounted) atFirst = allocationsOnThisThread;
                      if (frame == lastCounted) {
                          atLast = allocationsOnThisThread;
                          done.set_value();
                      }
                  });
    ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
    service.stop();
    EXPECT_EQ(atLast.load() - atFirst.load(), 0U) << "allocations in " << (lastCounted - firstCounted) << " frames";
#endif
}

}  // namespace
}  // namespace corvane
