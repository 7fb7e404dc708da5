/*
 * Runs one display capture at a time on its own thread and hands each encoded frame to the
 * caller's handlers. start() ends the previous run and spawns a thread that opens an X11 or
 * portal/PipeWire source and reports its mode through a promise. It then installs the run, its
 * handlers and fresh counters under lock_ and arms it. A generation number tags each start and
 * stop, so a start that a later call overtook discards its capture. Frame delivery and
 * self-stopping first check that the calling run is still the installed one, then call the
 * handlers outside the lock.
 */
#include "core/display/WirelessDisplayStreamService.hpp"

#include <cmath>
#include <exception>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/display/CaptureRunControl.hpp"
#include "core/display/DisplayCaptureSourceChoice.hpp"
#include "core/display/DisplayTargets.hpp"
#include "core/display/PipeWireCaptureSession.hpp"
#include "core/display/ScreenCastPortal.hpp"
#include "core/display/JpegEncoder.hpp"
#include "core/display/X11CaptureSession.hpp"
#include "core/display/X11Connection.hpp"
#include "core/display/X11Monitors.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {

// Shared between the service and its thread, so a run replaced in run_ stays alive until its
// thread lets go of it.
struct WirelessDisplayStreamService::CaptureRun {
    explicit CaptureRun(std::shared_ptr<PacingClock> clock) : control(std::move(clock)) {}

    CaptureRunControl control;
    std::thread thread;
    WirelessDisplayCaptureMode mode = WirelessDisplayCaptureMode::live;

    // Stops the run's thread and waits for it; from the run's own thread (a callback
    // that stops the service) it only lets the thread go, as it ends right after.
    void end() {
        control.requestStop();
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
};

WirelessDisplayStreamService::WirelessDisplayStreamService(WirelessDisplayCaptureOptions options,
                                                           RestoreTokenHandler onRestoreToken)
    : options_(options), onRestoreToken_(std::move(onRestoreToken)) {}

WirelessDisplayStreamService::~WirelessDisplayStreamService() { stop(); }

bool WirelessDisplayStreamService::isStreaming() const {
    std::lock_guard guard(lock_);
    return isActive_;
}

std::optional<WirelessDisplayCaptureMode> WirelessDisplayStreamService::captureMode() const {
    std::lock_guard guard(lock_);
    if (!isActive_ || !run_) return std::nullopt;
    return run_->mode;
}

namespace {

// X11 when the session choice says so; otherwise the portal dialog runs here, on the capture
// thread, and may block until the user answers.
std::unique_ptr<CaptureSource> openCaptureSource(const WirelessDisplayConfig& config,
                                                 const WirelessDisplayCaptureOptions& options,
                                                 const WirelessDisplayStreamService::RestoreTokenHandler& onRestoreToken) {
    if (capturesource::chooseForThisSession(config.captureSource) == DisplayCaptureSource::x11) {
        return std::make_unique<X11CaptureSession>(config, options.useSharedMemory);
    }
    ScreenCastPortal::Choice choice;
    choice.includeCursor = config.showCursor;
    // Without a stored token an empty one is sent, so the desktop asks the user.
    choice.restoreToken = config.portalRestoreToken.value_or("");
    auto portal = std::make_unique<ScreenCastPortal>(choice);
    // Copied before takePipeWireFD, so the node and the token are kept here whatever taking the
    // descriptor changes in the portal.
    const ScreenCastPortal::Grant grant = portal->grant();
    // Reported only when the desktop gave a non-empty token that differs from the one sent, so an
    // accepted stored token is not saved again.
    if (!grant.restoreToken.empty() && grant.restoreToken != choice.restoreToken && onRestoreToken) {
        onRestoreToken(grant.restoreToken);
    }
    const int fd = portal->takePipeWireFD();
    // The portal object moves into the session, so its session stays open exactly as long as the
    // capture does.
    return std::make_unique<PipeWireCaptureSession>(config, fd, grant.nodeID, std::move(portal));
}

}  // namespace

bool WirelessDisplayStreamService::hasScreenRecordingPermission(std::optional<DisplayCaptureSource> forced) {
    if (capturesource::chooseForThisSession(forced) == DisplayCaptureSource::portal) return true;
    // The connection is only a probe; the temporary closes it again at once.
    return X11Connection::open() != nullptr;
}

bool WirelessDisplayStreamService::requestScreenRecordingPermission(std::optional<DisplayCaptureSource> forced) {
    return hasScreenRecordingPermission(forced);
}

DisplayTargetInfo WirelessDisplayStreamService::portalDisplay() {
    DisplayTargetInfo display;
    display.id = 0;
    display.title = quorText("Screen chosen in the desktop's sharing dialog",
                             "Masaüstünün paylaşım penceresinde seçilen ekran");
    display.isMain = true;
    return display;
}

std::vector<DisplayTargetInfo> WirelessDisplayStreamService::listDisplays(std::optional<DisplayCaptureSource> forced) {
    if (capturesource::chooseForThisSession(forced) == DisplayCaptureSource::portal) return {portalDisplay()};
    const std::unique_ptr<X11Connection> connection = X11Connection::open();
    if (!connection) return {};
    return displaytargets::fromMonitors(listX11Monitors(*connection));
}

// The run is taken out under the lock but ended outside it. Its thread takes lock_ in
// deliverEncodedFrame, so joining while holding the lock could deadlock.
std::uint64_t WirelessDisplayStreamService::endCurrentRun() {
    std::shared_ptr<CaptureRun> previous;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        previous = std::move(run_);
        isActive_ = false;
        handlers_.reset();
        generation = ++generation_;
    }
    if (previous) previous->end();
    return generation;
}

void WirelessDisplayStreamService::start(const WirelessDisplayConfig& config, FrameHandler onFrame,
                                         StatsHandler onStats, StoppedHandler onStopped) {
    if (!onFrame) throw std::invalid_argument("WirelessDisplayStreamService::start needs a frame handler");
    auto handlers =
        std::make_shared<const Handlers>(Handlers{std::move(onFrame), std::move(onStats), std::move(onStopped)});
    // Taken before the thread starts; a start or stop during setup bumps generation_ past it.
    const std::uint64_t generation = endCurrentRun();

    auto run = std::make_shared<CaptureRun>(options_.clock ? options_.clock : PacingClock::steady());
    std::promise<WirelessDisplayCaptureMode> setup;
    std::future<WirelessDisplayCaptureMode> ready = setup.get_future();
    try {
        // The promise moves into the lambda, and the run is captured by value, keeping it alive
        // for the thread.
        run->thread = std::thread([this, run, config, setup = std::move(setup)]() mutable {
            runCapture(run, config, setup);
        });
    } catch (const std::system_error& error) {
        throw WirelessDisplayError::captureStartFailed(error.what());
    }
    try {
        // Waits for the source to open, possibly through the whole portal dialog, without holding
        // lock_, so stop() can proceed meanwhile.
        run->mode = ready.get();
    } catch (...) {
        // A failed setup means the thread returned right after set_exception, so this join does
        // not wait long.
        run->thread.join();
        throw;
    }

    {
        std::lock_guard guard(lock_);
        if (generation_ == generation) {
            handlers_ = std::move(handlers);
            framesSent_ = 0;
            windowFrameCount_ = 0;
            lastFrameBytes_ = 0;
            lastMeasuredFPS_ = 0;
            windowStartTime_ = run->control.now();
            run_ = run;
            isActive_ = true;
            // Armed only after run_ points at this run, so the first frames pass the check in
            // deliverEncodedFrame.
            run->control.arm();
            return;
        }
    }
    // A later start or stop overtook this one while the capture was being set up:
    // the later call decides, so this capture never runs.
    run->end();
}

void WirelessDisplayStreamService::stop() { endCurrentRun(); }

void WirelessDisplayStreamService::runCapture(const std::shared_ptr<CaptureRun>& run,
                                              const WirelessDisplayConfig& config,
                                              std::promise<WirelessDisplayCaptureMode>& setup) {
    std::unique_ptr<CaptureSource> session;
    try {
        session = openCaptureSource(config, options_, onRestoreToken_);
    } catch (...) {
        setup.set_exception(std::current_exception());
        return;
    }
    // The mode is reported before waiting to be armed; start needs it to finish, and only then
    // arms.
    setup.set_value(session->mode());
    // When the wait gives false, the session is dropped without capturing a frame.
    if (!run->control.waitUntilArmed()) return;
    std::optional<std::string> failure;
    try {
        const auto end =
            session->run(run->control, [&](std::span<const std::uint8_t> jpeg) { deliverEncodedFrame(*run, jpeg); });
        // Ends other than these three leave failure empty, so a requested stop never reaches
        // onStopped.
        if (end == CaptureSource::End::connectionLost) {
            failure = quorText("The connection to the X display was lost.", "X ekranıyla bağlantı koptu.");
        } else if (end == CaptureSource::End::displayGone) {
            failure = quorText("The streamed display is no longer connected.", "Yayınlanan ekran artık bağlı değil.");
        } else if (end == CaptureSource::End::sharingStopped) {
            failure = WirelessDisplayError::sharingStopped().errorDescription();
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The source and any portal session close before the stopped handler runs.
    session.reset();
    if (failure) finishOnItsOwn(*run, *failure);
}

void WirelessDisplayStreamService::deliverEncodedFrame(CaptureRun& run, std::span<const std::uint8_t> jpeg) {
    std::shared_ptr<const Handlers> handlers;
    std::optional<WirelessDisplayStreamStats> stats;
    {
        std::lock_guard guard(lock_);
        // A frame from a run that was stopped or replaced is dropped without counting.
        if (!isActive_ || run_.get() != &run) return;
        ++framesSent_;
        ++windowFrameCount_;
        lastFrameBytes_ = static_cast<long long>(jpeg.size());
        const Clock::time_point now = run.control.now();
        const double elapsed = std::chrono::duration<double>(now - windowStartTime_).count();
        // Rates are measured over windows of at least 0.75 s: 24 frames in 0.8 s give 30 fps.
        // Stats go out only when a window closes.
        if (elapsed >= 0.75) {
            lastMeasuredFPS_ = static_cast<double>(windowFrameCount_) / elapsed;
            windowFrameCount_ = 0;
            windowStartTime_ = now;
            stats = WirelessDisplayStreamStats{framesSent_, lastMeasuredFPS_, lastFrameBytes_};
        }
        // A copy of the pointer, so the handlers outlive a concurrent stop that resets handlers_
        // while they run outside the lock.
        handlers = handlers_;
    }
    // Non-null: isActive_ is set only together with handlers_, and start rejects an empty onFrame.
    handlers->onFrame(jpeg);
    if (stats && handlers->onStats) handlers->onStats(*stats);
}

void WirelessDisplayStreamService::finishOnItsOwn(const CaptureRun& run, const std::string& reason) {
    std::shared_ptr<const Handlers> handlers;
    {
        std::lock_guard guard(lock_);
        if (!isActive_ || run_.get() != &run) return;
        // run_ stays in place, so a later stop or start still ends and joins this thread.
        isActive_ = false;
        handlers = handlers_;
    }
    // Runs on the capture thread; if the handler calls stop(), CaptureRun::end detaches instead of
    // joining itself.
    if (handlers->onStopped) handlers->onStopped(reason);
}

std::pair<int, int> WirelessDisplayStreamService::scaledDimensions(int sourceWidth, int sourceHeight, int maxWidth) {
    // Values below 3 become 2, others lose their low bit: 563 becomes 562.
    const auto evenAtLeastTwo = [](long value) { return value < 3 ? 2 : static_cast<int>(value & ~1L); };
    const int height = sourceHeight < 3 ? 2 : sourceHeight;
    int width = sourceWidth;
    if (sourceWidth < 2) {
        // A source narrower than 2 pixels is widened to 2 without scaling the height.
        if (maxWidth > 1) return {2, height & ~1};
        width = 2;
    } else if (maxWidth >= sourceWidth) {
        // No downscale is needed, so each side is only rounded down to even: 1921×1081 with a
        // limit of 4000 gives 1920×1080.
        return {sourceWidth & ~1, height & ~1};
    }
    // Both sides share one factor: 1366×768 with a limit of 1000 gives 0.732, so 1000 and 562.2,
    // which rounds to 562.
    const double scale = static_cast<double>(maxWidth) / width;
    return {evenAtLeastTwo(std::lround(width * scale)), evenAtLeastTwo(std::lround(height * scale))};
}

std::optional<std::vector<std::uint8_t>> WirelessDisplayStreamService::encodeJPEG(const BgraImage& image,
                                                                                  double quality) {
    // A fresh encoder per call, and the result is copied into a vector the caller owns.
    JpegEncoder encoder;
    const auto bytes = encoder.encode(image, quality);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace corvane
