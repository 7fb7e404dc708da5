#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace corvane::testing {

// A client of the test X server that draws known content on the root window,
// defines RandR monitors and moves the pointer.
class TestScreen {
public:
    explicit TestScreen(const std::string& displayName);
    ~TestScreen();
    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Fills a rectangle of the root window with 0xRRGGBB and waits until it is drawn.
    void fill(int x, int y, int width, int height, std::uint32_t rgb);
    void addMonitor(const std::string& name, int x, int y, int width, int height, bool primary);
    void removeMonitor(const std::string& name);
    void movePointer(int x, int y);

private:
    Display* display_ = nullptr;
};

// Keeps repainting a corner of the screen in changing colours, so a capture that
// skips unchanged screens still has a new frame on every tick.
class ScreenAnimation {
public:
    // Repaints, then pauses for `pause` (none: as fast as the server draws).
    explicit ScreenAnimation(const std::string& displayName,
                             std::chrono::microseconds pause = std::chrono::milliseconds(4));
    ~ScreenAnimation();
    ScreenAnimation(const ScreenAnimation&) = delete;
    ScreenAnimation& operator=(const ScreenAnimation&) = delete;

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

}  // namespace corvane::testing
