#pragma once

namespace corvane {

// How a running display capture gets its frames.
enum class WirelessDisplayCaptureMode {
    live,         // shared-memory reads of the screen, paced at the frame rate, skipped while nothing changes
    screenshots,  // the fallback: one plain screen read per tick, at most 30 per second
    portal,       // the desktop's ScreenCast portal (Wayland): frames as the compositor sends them, paced
};

}  // namespace corvane
