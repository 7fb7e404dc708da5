#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/display/BgraImage.hpp"
#include "core/display/PacingClock.hpp"
#include "core/display/WirelessDisplayCaptureMode.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamStats.hpp"
#include "core/models/DisplayTargetInfo.hpp"
#include "core/models/WirelessDisplayConfig.hpp"

namespace corvane {

struct WirelessDisplayCaptureOptions {
    // Off forces the screenshot loop, for X servers whose shared memory misbehaves.
    bool useSharedMemory = true;
    // The time frames are paced and rates measured by; nothing: the steady clock.
    std::shared_ptr<PacingClock> clock = nullptr;
};

// Turns one display (a RandR monitor of the X server, or on Wayland the screen the user
// shares through the desktop's ScreenCast portal) into a stream of JPEG frames for the
// wireless second display; the source is chosen as DisplayCaptureSourceChoice says. Frames are captured, scaled, encoded and handed to the frame callback
// on a capture thread of the service, one at a time: while a frame is being encoded or
// delivered, later ticks are dropped, never queued. Thread-safe.
class WirelessDisplayStreamService {
public:
    // Receives each encoded frame: the bytes of one complete JPEG image, valid only during the call.
    using FrameHandler = std::function<void(std::span<const std::uint8_t> jpeg)>;
    using StatsHandler = std::function<void(const WirelessDisplayStreamStats& stats)>;
    // Told, with the reason, when the capture stops on its own (not after stop()).
    using StoppedHandler = std::function<void(const std::optional<std::string>& reason)>;

    // Told, on the capture thread, when the desktop's portal hands out a new restore
    // token: the owner keeps it in the settings so the next start does not ask again.
    using RestoreTokenHandler = std::function<void(const std::string& token)>;

    explicit WirelessDisplayStreamService(WirelessDisplayCaptureOptions options = {},
                                          RestoreTokenHandler onRestoreToken = {});
    ~WirelessDisplayStreamService();
    WirelessDisplayStreamService(const WirelessDisplayStreamService&) = delete;
    WirelessDisplayStreamService& operator=(const WirelessDisplayStreamService&) = delete;

    bool isStreaming() const;
    // How the current run captures; nothing while stopped.
    std::optional<WirelessDisplayCaptureMode> captureMode() const;

    // On X11, capture is allowed to whoever can reach the display server; through the
    // portal the desktop asks the user when capture starts, so it is always true.
    static bool hasScreenRecordingPermission(std::optional<DisplayCaptureSource> forced = {});
    // There is no prompt to show: the same check.
    static bool requestScreenRecordingPermission(std::optional<DisplayCaptureSource> forced = {});

    // The monitors that can be captured; empty when the display cannot be reached. Through
    // the portal, one entry: the screen the user picks in the desktop's dialog. Never throws.
    static std::vector<DisplayTargetInfo> listDisplays(std::optional<DisplayCaptureSource> forced = {});
    // The one entry listed for the portal.
    static DisplayTargetInfo portalDisplay();

    // Stops any earlier run, then captures the display `config` selects. Returns once the
    // capture runs (live, or through the screenshot fallback). Throws WirelessDisplayError;
    // std::invalid_argument without `onFrame`.
    void start(const WirelessDisplayConfig& config, FrameHandler onFrame, StatsHandler onStats = {},
               StoppedHandler onStopped = {});
    // Stops the current run and waits for its thread; does nothing when stopped.
    void stop();

    // Output size for a source and a width limit: even dimensions, at least 2, aspect kept.
    static std::pair<int, int> scaledDimensions(int sourceWidth, int sourceHeight, int maxWidth);
    // `image` as JPEG at the quality clamped into 0.25...0.95; nothing when encoding fails.
    static std::optional<std::vector<std::uint8_t>> encodeJPEG(const BgraImage& image, double quality);

private:
    struct CaptureRun;
    struct Handlers {
        FrameHandler onFrame;
        StatsHandler onStats;
        StoppedHandler onStopped;
    };
    using Clock = std::chrono::steady_clock;

    // Takes the current run out, ends it and waits for it; the new generation.
    std::uint64_t endCurrentRun();
    void runCapture(const std::shared_ptr<CaptureRun>& run, const WirelessDisplayConfig& config,
                    std::promise<WirelessDisplayCaptureMode>& setup);
    void deliverEncodedFrame(CaptureRun& run, std::span<const std::uint8_t> jpeg);
    void finishOnItsOwn(const CaptureRun& run, const std::string& reason);

    const WirelessDisplayCaptureOptions options_;
    const RestoreTokenHandler onRestoreToken_;
    mutable std::mutex lock_;
    std::shared_ptr<CaptureRun> run_;
    // Bumped by every start and stop, so a start that was overtaken by a later start or
    // stop while it set up discards its capture instead of installing it.
    std::uint64_t generation_ = 0;
    std::shared_ptr<const Handlers> handlers_;
    bool isActive_ = false;
    long long framesSent_ = 0;
    long long windowFrameCount_ = 0;
    Clock::time_point windowStartTime_{};
    long long lastFrameBytes_ = 0;
    double lastMeasuredFPS_ = 0;
};

}  // namespace corvane
