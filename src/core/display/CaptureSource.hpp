#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/display/CaptureRunControl.hpp"
#include "core/display/WirelessDisplayCaptureMode.hpp"

namespace corvane {

// Where a capture run gets the screen from (an X server, the desktop's ScreenCast
// portal): it hands encoded frames to the sink; scaling, encoding and pacing are shared.
// Lives on the capture thread from construction to the end of run().
class CaptureSource {
public:
    enum class End { stopRequested, connectionLost, displayGone, sharingStopped };
    using FrameSink = std::function<void(std::span<const std::uint8_t> jpeg)>;

    virtual ~CaptureSource() = default;

    virtual WirelessDisplayCaptureMode mode() const = 0;
    // Captures until `control` asks to stop or the source ends, handing every encoded frame to `sink`.
    virtual End run(CaptureRunControl& control, const FrameSink& sink) = 0;
};

}  // namespace corvane
