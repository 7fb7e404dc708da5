// Streams the display named by DISPLAY through the capture pipeline for a fixed
// time and prints, as key=value pairs on one line: frames delivered, wall seconds,
// delivered fps, CPU seconds of this process, mean JPEG bytes and the capture mode.
//
// Usage: bench_display_capture [--seconds S] [--fps F] [--max-width W] [--quality Q]
//                              [--no-cursor] [--screenshots]
//        bench_display_capture --animate
//   (--animate repaints a small box about 250 times a second until killed, so the
//    screen changes on every capture tick whatever else is drawn.)

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "core/display/WirelessDisplayStreamService.hpp"
#include "kit/foundation/Text.hpp"

namespace {

// RUSAGE_SELF covers every thread of this process, so the capture pipeline's own threads count as
// well. tv_usec holds microseconds, hence the division by 1e6.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Loops until the process is killed and never returns once drawing starts.
int animate() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "bench_display_capture: no X display\n";
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    GC gc = XCreateGC(display, root, 0, nullptr);
    // IncludeInferiors lets the drawing on the root window show over the windows stacked on it.
    XSetSubwindowMode(display, gc, IncludeInferiors);
    // The colour advances by a fixed step and is masked to 24 bits, so it wraps around and never
    // stays the same from one paint to the next.
    for (unsigned long colour = 0;; colour = (colour + 0x070503) & 0xFFFFFF) {
        XSetForeground(display, gc, colour);
        // A 64 by 64 box is painted in the bottom-right corner of the screen.
        XFillRectangle(display, root, gc, width - 64, height - 64, 64, 64);
        // XSync pushes each paint through to the server before the 4 ms sleep, which caps the rate
        // at about 250 paints a second.
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvane;
    int seconds = 10;
    int fps = 60;
    int maxWidth = 1600;
    double quality = 0.72;
    bool showCursor = true;
    bool useSharedMemory = true;
    // --animate is recognised only when it is the sole argument. Anywhere else, it falls through
    // to the unknown-argument error.
    if (argc == 2 && std::string_view(argv[1]) == "--animate") return animate();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // next() consumes the following argument by advancing i. At the end of the list it gives
        // an empty view, which fails to parse, so the default is kept.
        const auto next = [&] { return std::string_view(i + 1 < argc ? argv[++i] : ""); };
        if (argument == "--seconds") {
            // value_or keeps the previous value when the text does not parse.
            seconds = text::parseInt32(next()).value_or(seconds);
        } else if (argument == "--fps") {
            fps = text::parseInt32(next()).value_or(fps);
        } else if (argument == "--max-width") {
            maxWidth = text::parseInt32(next()).value_or(maxWidth);
        } else if (argument == "--quality") {
            quality = text::parseDecimal(next()).value_or(quality);
        } else if (argument == "--no-cursor") {
            showCursor = false;
        } else if (argument == "--screenshots") {
            useSharedMemory = false;
        } else {
            std::cerr << "bench_display_capture: unknown argument " << argument << "\n";
            return 2;
        }
    }

    // --screenshots turns shared memory off. The mode actually used is read back from the service
    // after start.
    WirelessDisplayStreamService service({.useSharedMemory = useSharedMemory});
    // The counters are atomics with relaxed increments because the frame callback updates them.
    // They are read only after stop().
    std::atomic<long long> frames{0};
    std::atomic<long long> bytes{0};
    // Both baselines are taken before start(), so the service's startup cost is included in the
    // CPU and wall figures.
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    try {
        service.start(WirelessDisplayConfig::fromStoredValues(std::nullopt, fps, quality, maxWidth, showCursor),
                      [&](std::span<const std::uint8_t> jpeg) {
                          frames.fetch_add(1, std::memory_order_relaxed);
                          bytes.fetch_add(static_cast<long long>(jpeg.size()), std::memory_order_relaxed);
                      });
    } catch (const WirelessDisplayError& error) {
        std::cerr << "bench_display_capture: " << error.what() << "\n";
        return 1;
    }
    const auto mode = service.captureMode();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    service.stop();
    // Wall time covers start, the sleep and stop, so it is a little longer than the requested
    // seconds. The fps divides by this measured time.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;
    const long long delivered = frames.load();
    std::cout << "frames=" + std::to_string(delivered) + " seconds=" + text::formatFixed(wall, 3) +
                     " fps=" + text::formatFixed(static_cast<double>(delivered) / wall, 2) +
                     " cpu=" + text::formatFixed(cpu, 3) +
                     " mean_bytes=" + std::to_string(delivered > 0 ? bytes.load() / delivered : 0) +
                     " mode=" + (mode == WirelessDisplayCaptureMode::live ? "live" : "screenshots") + "\n";
    return 0;
}
