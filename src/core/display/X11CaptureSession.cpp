/*
 * Runs one capture of an X monitor, from opening the connection to the last frame. The constructor
 * opens the connection, picks the configured monitor, checks the pixel layout and settles on live
 * shared-memory reads or screenshots. useArea then sizes the grabber, output and change watch for
 * that monitor's rectangle. run paces ticks through control, polls changes_, rechecks the monitor
 * list now and then and refreshes the cursor. When a frame is pending it calls captureFrame, which
 * grabs, draws the cursor, scales, encodes and hands the JPEG to the sink. useArea must have run
 * before run, because it creates changes_; followMonitor shares area_, monitorName_ and
 * missingSince_ with run.
 */
#include "core/display/X11CaptureSession.hpp"

#include <algorithm>

#include "core/display/DisplayTargets.hpp"
#include "core/display/FramePacing.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"
#include "core/display/X11Monitors.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

// Checks come at most this far apart, so a monitor measured against kMonitorAbsenceLimit is
// normally declared gone at the check about one second after it was first missed.
constexpr std::chrono::milliseconds kLayoutCheckInterval{1'000};
constexpr std::chrono::milliseconds kMonitorAbsenceLimit{1'000};

}  // namespace

X11CaptureSession::X11CaptureSession(const WirelessDisplayConfig& config, bool allowSharedMemory)
    : connection_(X11Connection::open()), config_(config) {
    // A failed open throws permissionDenied, so every later use of connection_ can dereference it.
    if (!connection_) throw WirelessDisplayError::permissionDenied();
    const std::vector<MonitorGeometry> monitors = listX11Monitors(*connection_);
    // The index choose returns is used directly in monitors; no index means there is nothing to
    // capture.
    const auto chosen = displaytargets::choose(displaytargets::fromMonitors(monitors), config.selectedDisplayID);
    if (!chosen) throw WirelessDisplayError::noDisplayAvailable();
    area_ = monitors[*chosen].area;
    // The name, not the index, identifies the monitor from now on: followMonitor finds it by name
    // in each fresh list.
    monitorName_ = monitors[*chosen].name;
    if (!X11ScreenGrabber::supportsScreenLayout(*connection_)) {
        throw WirelessDisplayError::captureStartFailed(
            quorText("This X display's pixel format is not supported for screen capture (24-bit colour is needed).",
                     "Bu X ekranının piksel biçimi ekran yakalama için desteklenmiyor (24 bit renk gerekir)."));
    }
    if (allowSharedMemory) {
        grabber_ = X11ScreenGrabber::sharedMemory(*connection_, area_.width, area_.height);
        // One read proves the whole live path before we rely on it.
        if (grabber_ && !grabber_->grab(area_.x, area_.y)) grabber_.reset();
    }
    // mode_ must be set before useArea, which reads it. In live mode useArea keeps this grabber
    // because the sizes match; in screenshot mode grabber_ is empty, so useArea builds a plain
    // one.
    mode_ = grabber_ ? WirelessDisplayCaptureMode::live : WirelessDisplayCaptureMode::screenshots;
    useArea(area_);
    // cursor_ stays null unless the configuration asks for the cursor, and run and captureFrame
    // skip it then.
    if (config.showCursor) cursor_ = std::make_unique<X11PointerCursor>(*connection_);
}

void X11CaptureSession::useArea(const ScreenRect& area) {
    area_ = area;
    std::tie(outputWidth_, outputHeight_) =
        WirelessDisplayStreamService::scaledDimensions(area.width, area.height, config_.maxWidth);
    const bool live = mode_ == WirelessDisplayCaptureMode::live;
    // A grabber is replaced only when the size differs. A move alone keeps it, since grab takes
    // the position on every call.
    if (!grabber_ || grabber_->width() != area.width || grabber_->height() != area.height) {
        grabber_.reset();
        // Live mode tries a new shared grabber first and falls back to a plain one; screenshot
        // mode builds plain ones only.
        if (live) grabber_ = X11ScreenGrabber::sharedMemory(*connection_, area.width, area.height);
        if (!grabber_) grabber_ = X11ScreenGrabber::plain(*connection_, area.width, area.height);
    }
    // The old watcher goes first so its DAMAGE object is destroyed before the new one is made for
    // the new area.
    changes_.reset();
    changes_ = std::make_unique<X11ScreenChanges>(*connection_, area_, live, config_.showCursor);
}

X11CaptureSession::Layout X11CaptureSession::followMonitor(Clock::time_point now) {
    const std::vector<MonitorGeometry> monitors = listX11Monitors(*connection_);
    const auto it = std::find_if(monitors.begin(), monitors.end(),
                                 [&](const MonitorGeometry& m) { return m.name == monitorName_; });
    if (it == monitors.end()) {
        // The first miss starts the clock and later misses keep it. For example, missing at t=0
        // and still missing at t=1000 ms gives gone, while a monitor that is back at t=500 ms
        // clears the clock.
        if (!missingSince_) missingSince_ = now;
        return now - *missingSince_ >= kMonitorAbsenceLimit ? Layout::gone : Layout::unchanged;
    }
    missingSince_.reset();
    if (it->area == area_) return Layout::unchanged;
    // A new rectangle rebuilds everything sized by the area, and followed makes run send a frame
    // at the new size.
    useArea(it->area);
    return Layout::followed;
}

X11CaptureSession::End X11CaptureSession::run(CaptureRunControl& control, const FrameSink& sink) {
    const bool live = mode_ == WirelessDisplayCaptureMode::live;
    const Clock::duration interval =
        live ? framepacing::liveInterval(config_.targetFPS) : framepacing::screenshotInterval(config_.targetFPS);
    bool pending = true;  // the first frame goes out whatever changed
    Clock::time_point next = control.now();
    Clock::time_point nextLayoutCheck = next + kLayoutCheckInterval;
    // The loop continues while sleepUntil allows it; a false return ends the run as stopRequested.
    while (control.sleepUntil(next)) {
        const X11ScreenChanges::Changes changes = changes_->poll();
        // Monitors defined by a client change without any event: look now and then.
        if (changes.screenLayout || control.now() >= nextLayoutCheck) {
            nextLayoutCheck = control.now() + kLayoutCheckInterval;
            const Layout layout = followMonitor(control.now());
            if (layout == Layout::gone) return End::displayGone;
            // Following a moved or resized monitor makes a frame pending, so the new size goes out
            // even if nothing was drawn.
            pending = pending || layout == Layout::followed;
        }
        const bool cursorChanged = cursor_ && cursor_->update(changes.cursorShape, area_);
        pending = pending || changes.content || cursorChanged;
        // The live path, like a compositor's stream, sends nothing new for an unchanged screen;
        // the screenshot loop reads the screen on every tick.
        if (pending || !live) {
            // A failed capture keeps a pending frame pending so the next tick retries; a success
            // clears it.
            pending = !captureFrame(sink) && pending;
            // A read that fails may mean the monitor left the area it had: look at once.
            if (pending) nextLayoutCheck = control.now();
        }
        if (connection_->lost()) return End::connectionLost;
        const Clock::time_point now = control.now();
        // Live ticks come from nextLiveTick, based on the previous deadline. Screenshot ticks
        // count the interval from the end of this tick's work, so a slow read stretches the
        // period.
        next = live ? framepacing::nextLiveTick(next, interval, now) : now + interval;
    }
    return End::stopRequested;
}

bool X11CaptureSession::captureFrame(const FrameSink& sink) {
    // The image points into the grabber's own buffer, and the cursor is drawn into it before
    // scaling. A failed grab or a failed encode returns false without calling the sink.
    const std::optional<BgraImage> image = grabber_->grab(area_.x, area_.y);
    if (!image) return false;
    if (cursor_) cursor_->drawOnto(*image, area_.x, area_.y);
    const BgraImage output = scaler_.scale(*image, outputWidth_, outputHeight_);
    const auto jpeg = encoder_.encode(output, config_.jpegQuality);
    if (!jpeg) return false;
    sink(*jpeg);
    return true;
}

}  // namespace corvane
