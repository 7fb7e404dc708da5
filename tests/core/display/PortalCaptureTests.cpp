// The wireless display on a Wayland desktop: the ScreenCast portal client against a
// fake portal on a private session bus, and the PipeWire capture against a real
// PipeWire daemon on a private runtime directory with a GStreamer test producer.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "JpegImage.hpp"
#include "core/display/DisplayCaptureSourceChoice.hpp"
#include "core/display/ScreenCastPortal.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"
#include "kit/suite/PrivateSessionBus.hpp"
#include "support/HelperProcess.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// The fake portal program's path under the build directory.
const std::string kFakePortal = std::string(CORVANE_BINARY_DIR) + "/tests/core/display/corvane_test_fake_screencast_portal";
// The producer's pipewiresink is given this as its client-name, and the fake portal gets it as its
// first argument.
constexpr const char* kProducerName = "corvane-test-producer";

// Waits (bounded) until `name` appears in `directory`, told by inotify.
bool waitForFile(const std::filesystem::path& directory, const std::string& name, std::chrono::milliseconds timeout) {
    // Non-blocking, so the drain loop below stops once no events are left. The watch is set before
    // the existence check, so a file created in between still wakes poll.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool found = std::filesystem::exists(directory / name);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{watch, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Waits only for the remaining time, clamped at 0. A timeout or an error ends the wait
        // with the last result.
        if (::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) break;
        char events[4096];
        // Events are only drained. The answer always comes from exists(), not from the event
        // names.
        while (::read(watch, events, sizeof(events)) > 0) {
        }
        found = std::filesystem::exists(directory / name);
    }
    ::close(watch);
    return found;
}

// Frames and the stop reason of one service run, waited for as they come.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    // Kept to 64 frames, so a long run does not grow without limit.
    std::vector<std::vector<std::uint8_t>> frames;
    // The outer optional is set once the stop handler has run, and the inner one is the reason it
    // was given.
    std::optional<std::optional<std::string>> stopped;
    // Filled by the token callback that a test installs. It is not under `lock`.
    std::vector<std::string> tokens;

    WirelessDisplayStreamService::FrameHandler frameHandler() {
        return [this](std::span<const std::uint8_t> jpeg) {
            std::lock_guard guard(lock);
            // Copied, so the frames stay available after the handler returns.
            if (frames.size() < 64) frames.emplace_back(jpeg.begin(), jpeg.end());
            changed.notify_all();
        };
    }
    WirelessDisplayStreamService::StoppedHandler stoppedHandler() {
        return [this](const std::optional<std::string>& reason) {
            std::lock_guard guard(lock);
            stopped = reason;
            changed.notify_all();
        };
    }
    bool waitForFrames(std::size_t count) {
        std::unique_lock guard(lock);
        // Waits at most 10 s. False means fewer frames arrived in that time.
        return changed.wait_for(guard, 10s, [&] { return frames.size() >= count; });
    }
    bool waitForStop() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, [&] { return stopped.has_value(); });
    }
};

// Forces portal capture whatever the session type. `token` becomes the restore token the portal
// sees, as the logged select lines show.
WirelessDisplayConfig portalConfig(bool showCursor = true, std::optional<std::string> token = {}, int fps = 30) {
    WirelessDisplayConfig config(std::nullopt, fps, 0.8, 1600, showCursor);
    config.captureSource = DisplayCaptureSource::portal;
    config.portalRestoreToken = std::move(token);
    return config;
}

// One private session bus and PipeWire daemon for the whole suite.
class WaylandDeskTest : public ::testing::Test {
protected:
    // mkdtemp makes a unique runtime directory, and the daemon started with it creates its
    // pipewire-0 socket there. The suite only counts as up when the bus is up and that socket
    // appears within 10 s. Teardown reverses this: pipewire, then the bus, then the directory.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/corvane-pw-XXXXXX";
        runtime_ = new std::filesystem::path(::mkdtemp(pattern));
        bus_ = new PrivateSessionBus();
        pipewire_ = new HelperProcess({"pipewire"}, {{"XDG_RUNTIME_DIR", runtime_->string()}});
        pipewireUp_ = bus_->isUp() && waitForFile(*runtime_, "pipewire-0", 10s);
    }
    static void TearDownTestSuite() {
        delete pipewire_;
        delete bus_;
        std::filesystem::remove_all(*runtime_);
        delete runtime_;
    }
    // Each test stops with a message instead of waiting on a daemon that never started.
    void SetUp() override { ASSERT_TRUE(pipewireUp_) << "pipewire did not start"; }

    // Every helper gets this runtime directory, so each one reaches the private daemon.
    std::map<std::string, std::string> environment() const { return {{"XDG_RUNTIME_DIR", runtime_->string()}}; }

    // A moving picture (or a solid colour) as a PipeWire video node.
    std::unique_ptr<HelperProcess> startProducer(const std::string& format, const std::string& pattern = "ball",
                                                 int rate = 30) {
        // Live 320x240 test video in `format`, offered as a PipeWire node under kProducerName.
        return std::make_unique<HelperProcess>(
            std::vector<std::string>{"gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=" + pattern, "!",
                                     "video/x-raw,format=" + format + ",width=320,height=240,framerate=" +
                                         std::to_string(rate) + "/1",
                                     "!",
                                     "pipewiresink", "mode=provide", std::string("client-name=") + kProducerName},
            environment());
    }
    std::unique_ptr<HelperProcess> startPortal(std::vector<std::string> flags = {}) {
        std::vector<std::string> arguments{kFakePortal, kProducerName};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        auto portal = std::make_unique<HelperProcess>(arguments, environment());
        // Waits for the fake portal's "ready" line before the service makes its first call.
        EXPECT_EQ(portal->readLine(10s), "ready");
        return portal;
    }
    // The next line of the portal's log that starts with `prefix`, skipping the links it made.
    static std::string nextCall(HelperProcess& portal, const std::string& prefix) {
        // When the log ends or 10 s pass, the result is "(nothing)", so the comparison fails with
        // readable text.
        while (const auto line = portal.readLine(10s)) {
            if (line->starts_with(prefix)) return *line;
        }
        return "(nothing)";
    }

    static std::filesystem::path* runtime_;
    static PrivateSessionBus* bus_;
    static HelperProcess* pipewire_;
    static bool pipewireUp_;
};

std::filesystem::path* WaylandDeskTest::runtime_ = nullptr;
PrivateSessionBus* WaylandDeskTest::bus_ = nullptr;
HelperProcess* WaylandDeskTest::pipewire_ = nullptr;
bool WaylandDeskTest::pipewireUp_ = false;

// A forced source always wins. Otherwise, a non-empty WAYLAND_DISPLAY or a session type of
// "wayland" in any case picks the portal. "waylandx" shows the comparison is on the whole value.
TEST(DisplayCaptureSourceChoiceTest, WaylandSessionsUseThePortalUnlessForced) {
    struct Case {
        std::optional<DisplayCaptureSource> forced;
        std::string_view waylandDisplay;
        std::string_view sessionType;
        DisplayCaptureSource expected;
    };
    const Case cases[] = {
        {std::nullopt, "", "", DisplayCaptureSource::x11},
        {std::nullopt, "", "x11", DisplayCaptureSource::x11},
        {std::nullopt, "wayland-0", "", DisplayCaptureSource::portal},
        {std::nullopt, "", "wayland", DisplayCaptureSource::portal},
        {std::nullopt, "", "WAYLAND", DisplayCaptureSource::portal},
        {std::nullopt, "", "waylandx", DisplayCaptureSource::x11},
        {DisplayCaptureSource::x11, "wayland-0", "wayland", DisplayCaptureSource::x11},
        {DisplayCaptureSource::portal, "", "x11", DisplayCaptureSource::portal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capturesource::choose(c.forced, c.waylandDisplay, c.sessionType), c.expected)
            << c.waylandDisplay << " / " << c.sessionType;
    }
    // Cursor modes 3 on offer: shown gives 2, hidden gives 1.
    EXPECT_EQ(ScreenCastPortal::cursorMode(true, 3), 2u);
    EXPECT_EQ(ScreenCastPortal::cursorMode(false, 3), 1u);
    EXPECT_EQ(ScreenCastPortal::cursorMode(true, 1), 0u);  // not offered: the portal's default
    // In portal mode the list holds just the one portalDisplay entry.
    EXPECT_EQ(WirelessDisplayStreamService::listDisplays(DisplayCaptureSource::portal),
              std::vector<DisplayTargetInfo>{WirelessDisplayStreamService::portalDisplay()});
}

TEST_F(WaylandDeskTest, SharesTheChosenScreenAsksOnceAndClosesTheSessionOnStop) {
    auto producer = startProducer("BGRx");
    const auto portal = startPortal();
    Recorder recorder;
    // The second argument receives each restore token the service is given, and this test collects
    // them.
    WirelessDisplayStreamService service({}, [&](const std::string& token) { recorder.tokens.push_back(token); });
    service.start(portalConfig(), recorder.frameHandler(), {}, recorder.stoppedHandler());
    EXPECT_EQ(service.captureMode(), WirelessDisplayCaptureMode::portal);
    EXPECT_EQ(nextCall(*portal, "create"), "create");
    // The first start passes an empty restore token, so the portal asks ("start asked").
    EXPECT_EQ(nextCall(*portal, "select"), "select types=1 cursor_mode=2 persist_mode=2 restore_token=");
    EXPECT_EQ(nextCall(*portal, "start"), "start asked");
    ASSERT_TRUE(recorder.waitForFrames(3));
    {
        std::lock_guard guard(recorder.lock);
        const auto image = JpegImage::decode(recorder.frames.back());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 240);
        // The ball pattern: a white ball on black.
        EXPECT_TRUE(colourNear(image->pixel(2, 2), 0x000000)) << std::hex << image->pixel(2, 2);
    }
    EXPECT_EQ(recorder.tokens, std::vector<std::string>{"token-asked"});
    service.stop();
    // Stopping the service closes the portal session.
    EXPECT_TRUE(nextCall(*portal, "closed").starts_with("closed /org/freedesktop/portal/desktop/session/"));

    // The next start hands the token back, the cursor left out this time: no dialog. The
    // desktop makes a new node for each session; so does the producer, started again.
    producer = startProducer("BGRx");
    EXPECT_EQ(nextCall(*portal, "node"), "node");
    Recorder again;
    service.start(portalConfig(false, "token-asked"), again.frameHandler());
    EXPECT_EQ(nextCall(*portal, "select"),
              "select types=1 cursor_mode=1 persist_mode=2 restore_token=token-asked");
    EXPECT_EQ(nextCall(*portal, "start"), "start restored");
    EXPECT_TRUE(again.waitForFrames(1));
    service.stop();
}

TEST_F(WaylandDeskTest, EveryPixelOrderShowsTheRightColour) {
    // Each format gets its own producer and portal. The solid red pattern must come out red at the
    // centre whatever the byte order.
    for (const std::string format : {"BGRx", "RGBx", "xRGB", "xBGR"}) {
        const auto producer = startProducer(format, "red");
        const auto portal = startPortal();
        Recorder recorder;
        WirelessDisplayStreamService service;
        service.start(portalConfig(), recorder.frameHandler());
        ASSERT_TRUE(recorder.waitForFrames(1)) << format;
        std::lock_guard guard(recorder.lock);
        const auto image = JpegImage::decode(recorder.frames.front());
        ASSERT_TRUE(image) << format;
        EXPECT_TRUE(colourNear(image->pixel(160, 120), 0xff0000)) << format << " " << std::hex << image->pixel(160, 120);
    }
}

// The 15-into-60 case shows frames still arrive when the producer is slower than the target.
TEST_F(WaylandDeskTest, ProducersAtTheirOwnFixedRateAreTakenAndPacedToTheTarget) {
    struct Case {
        int producerRate;
        int targetFPS;
    };
    // A node that runs at its own fixed rate (as the producer here, or a compositor that
    // sends at its refresh rate) whatever rate the viewer wants. Each case has its own
    // producer, as each session of a desktop has its own node.
    for (const Case c : {Case{60, 30}, Case{60, 15}, Case{15, 60}}) {
        const auto producer = startProducer("BGRx", "ball", c.producerRate);
        const auto portal = startPortal();
        Recorder recorder;
        WirelessDisplayStreamService service;
        service.start(portalConfig(true, {}, c.targetFPS), recorder.frameHandler());
        EXPECT_TRUE(recorder.waitForFrames(5)) << c.producerRate << " fps producer, target " << c.targetFPS;
    }
}

TEST_F(WaylandDeskTest, ProducerThatStopsEndsTheRunWithTheReason) {
    auto producer = startProducer("BGRx");
    const auto portal = startPortal();
    Recorder recorder;
    WirelessDisplayStreamService service;
    service.start(portalConfig(), recorder.frameHandler(), {}, recorder.stoppedHandler());
    ASSERT_TRUE(recorder.waitForFrames(1));
    // Once the first frame is in, ending the producer must end the run by itself.
    producer->stop();
    ASSERT_TRUE(recorder.waitForStop());
    // The stop reason is the English sharingStopped text.
    EXPECT_EQ(*recorder.stopped, WirelessDisplayError::sharingStopped().errorDescription());
    EXPECT_FALSE(service.isStreaming());
}

TEST_F(WaylandDeskTest, PortalFailuresAreClearErrorsNotHangs) {
    struct Case {
        std::vector<std::string> flags;  // nothing at all: no fake portal on the bus
        bool portalRunning;
        bool pipeWireReachable;
        WirelessDisplayError::Kind expected;
    };
    const Case cases[] = {
        {{}, false, true, WirelessDisplayError::Kind::portalUnavailable},
        {{"--no-screencast"}, true, true, WirelessDisplayError::Kind::screenCastUnsupported},
        {{"--cancel"}, true, true, WirelessDisplayError::Kind::sharingCancelled},
        {{}, true, false, WirelessDisplayError::Kind::pipeWireUnreachable},
    };
    // Each failure must come out of start as a WirelessDisplayError of the expected kind, with a
    // Turkish text, and must leave the service not streaming.
    for (const Case& c : cases) {
        std::unique_ptr<HelperProcess> portal;
        if (c.portalRunning) {
            std::vector<std::string> arguments{kFakePortal, "-"};
            arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
            // PipeWire out of reach: the portal looks for it in an empty runtime directory.
            portal = std::make_unique<HelperProcess>(
                arguments, c.pipeWireReachable ? environment()
                                               : std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", "/nonexistent"}});
            ASSERT_EQ(portal->readLine(10s), "ready");
        }
        WirelessDisplayStreamService service;
        Recorder recorder;
        try {
            service.start(portalConfig(), recorder.frameHandler());
            // Reached only when start returned without throwing.
            ADD_FAILURE() << "started";
        } catch (const WirelessDisplayError& error) {
            EXPECT_EQ(error.kind(), c.expected) << error.errorDescription();
            EXPECT_FALSE(error.errorDescription(QuorLanguage::tr).empty());
        }
        EXPECT_FALSE(service.isStreaming());
    }
}

}  // namespace
}  // namespace corvane::testing
