#pragma once

#include <cstdint>
#include <functional>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <span>

#include "core/display/CaptureRunControl.hpp"
#include "core/display/CaptureSource.hpp"
#include "core/display/FrameScaler.hpp"
#include "core/display/JpegEncoder.hpp"
#include "core/display/ScreenRect.hpp"
#include "core/display/WirelessDisplayCaptureMode.hpp"
#include "core/display/X11Connection.hpp"
#include "core/display/X11PointerCursor.hpp"
#include "core/display/X11ScreenChanges.hpp"
#include "core/display/X11ScreenGrabber.hpp"
#include "core/models/WirelessDisplayConfig.hpp"

namespace corvane {

// One capture run against the X server, from connecting to the last frame. Lives on
// the capture thread: every Xlib call of the run goes through its own connection there.
class X11CaptureSession : public CaptureSource {
public:
    // Connects to the X display and prepares the capture of the display `config` selects,
    // live through shared memory when `allowSharedMemory` and the server agree, else by
    // screenshots. Throws WirelessDisplayError.
    X11CaptureSession(const WirelessDisplayConfig& config, bool allowSharedMemory);

    WirelessDisplayCaptureMode mode() const override { return mode_; }

    // Captures until `control` asks to stop, the X connection breaks or the monitor
    // goes away, handing every encoded frame to `sink`. A monitor that changes size
    // or place is followed: later frames have its new size.
    End run(CaptureRunControl& control, const FrameSink& sink) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Layout { unchanged, followed, gone };

    bool captureFrame(const FrameSink& sink);
    // Captures `area` from now on: buffers, output size and change watch for its size.
    void useArea(const ScreenRect& area);
    // Looks the monitor up again and follows a new size or place.
    Layout followMonitor(Clock::time_point now);

    std::unique_ptr<X11Connection> connection_;  // first: the members below use it until they go
    WirelessDisplayConfig config_;
    std::string monitorName_;
    // Set while the monitor is missing from the list: a reconfiguration removes
    // and adds it again, so only a lasting absence ends the run.
    std::optional<Clock::time_point> missingSince_;
    ScreenRect area_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    WirelessDisplayCaptureMode mode_ = WirelessDisplayCaptureMode::screenshots;
    std::unique_ptr<X11ScreenGrabber> grabber_;
    std::unique_ptr<X11ScreenChanges> changes_;
    std::unique_ptr<X11PointerCursor> cursor_;
    FrameScaler scaler_;
    JpegEncoder encoder_;
};

}  // namespace corvane
