#pragma once

namespace corvane {

// Figures reported while a display is streamed.
struct WirelessDisplayStreamStats {
    long long framesSent = 0;   // frames delivered since the run started
    double currentFPS = 0;      // frames per second over the last measuring window
    long long lastFrameBytes = 0;  // size of the frame just delivered

    friend bool operator==(const WirelessDisplayStreamStats&, const WirelessDisplayStreamStats&) = default;
};

}  // namespace corvane
