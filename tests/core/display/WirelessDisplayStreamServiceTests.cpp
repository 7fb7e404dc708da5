// The display service against a private Xvfb: listing, captured pixels, both
// capture modes, statistics, back-pressure, start/stop ordering, permission and a
// server that goes away.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "JpegImage.hpp"
#include "ManualPacingClock.hpp"
#include "TestScreen.hpp"
#include "support/XvfbServer.hpp"
#include "core/display/DisplayTargets.hpp"
#include "core/display/FramePacing.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::colourNear;
using testing::JpegImage;
using testing::ManualPacingClock;
using testing::ScopedDisplayVariable;
using testing::ScreenAnimation;
using testing::TestScreen;
using testing::XvfbServer;
using Clock = std::chrono::steady_clock;

// These must match the Xvfb size built in SetUpTestSuite. The expected scaled sizes below come
// from them: a width limit of 640 halves 1280×720 to 640×360.
constexpr int screenWidth = 1280;
constexpr int screenHeight = 720;

// Collects what a running capture hands out, from the capture thread.
class FrameRecorder {
public:
    // The time stamps of the statistics: the steady clock unless the run has a clock of its own.
    explicit FrameRecorder(std::shared_ptr<PacingClock> clock = PacingClock::steady()) : clock_(std::move(clock)) {}

    // The bytes are copied out of the span, so frames stay readable after the handler returns.
    // times_ records the steady-clock arrival time, not the run's clock.
    WirelessDisplayStreamService::FrameHandler frameHandler() {
        return [this](std::span<const std::uint8_t> jpeg) {
            std::lock_guard guard(lock_);
            frames_.emplace_back(jpeg.begin(), jpeg.end());
            times_.push_back(Clock::now());
            changed_.notify_all();
        };
    }
    // Each report is stored with a snapshot of the frames delivered so far (count and size of the
    // newest frame) and the run's clock time. Tests then compare the statistics with what the
    // frame handler actually received.
    WirelessDisplayStreamService::StatsHandler statsHandler() {
        return [this](const WirelessDisplayStreamStats& stats) {
            std::lock_guard guard(lock_);
            stats_.push_back(stats);
            statsTimes_.push_back(clock_->now());
            // No frame yet gives a size of 0.
            statsFrameSizes_.push_back(frames_.empty() ? 0 : static_cast<long long>(frames_.back().size()));
            statsFrameCounts_.push_back(static_cast<long long>(frames_.size()));
            changed_.notify_all();
        };
    }
    WirelessDisplayStreamService::StoppedHandler stoppedHandler() {
        return [this](const std::optional<std::string>& reason) {
            std::lock_guard guard(lock_);
            // An absent reason is stored as an empty string, so every call of the handler still
            // adds one entry.
            stopReasons_.push_back(reason.value_or(""));
            changed_.notify_all();
        };
    }

    // Waits until at least `count` frames arrived (or `timeout` passed); the frame count.
    std::size_t waitForFrames(std::size_t count, Clock::duration timeout = 10s) {
        std::unique_lock guard(lock_);
        // The predicate form also returns on timeout, so callers compare the returned count with
        // `count` to tell the two cases apart.
        changed_.wait_for(guard, timeout, [&] { return frames_.size() >= count; });
        return frames_.size();
    }
    bool waitForStats(Clock::duration timeout = 10s) {
        std::unique_lock guard(lock_);
        // false means no statistics arrived within `timeout`, and a timeout of 0 makes this a
        // non-blocking check.
        return changed_.wait_for(guard, timeout, [&] { return !stats_.empty(); });
    }
    bool waitForStop(Clock::duration timeout = 10s) {
        std::unique_lock guard(lock_);
        // true once the stopped handler has run at least once.
        return changed_.wait_for(guard, timeout, [&] { return !stopReasons_.empty(); });
    }

    std::size_t frameCount() const {
        std::lock_guard guard(lock_);
        return frames_.size();
    }
    std::vector<std::uint8_t> frame(std::size_t index) const {
        std::lock_guard guard(lock_);
        // at() throws std::out_of_range for an index past the frames received, which turns a
        // missing frame into a test error.
        return frames_.at(index);
    }
    std::vector<Clock::time_point> frameTimes() const {
        std::lock_guard guard(lock_);
        // The copy is taken under the lock, so the caller gets a consistent list while the capture
        // thread keeps appending.
        return times_;
    }
    std::vector<std::string> stopReasons() const {
        std::lock_guard guard(lock_);
        return stopReasons_;
    }

    // These fields are public, so a test can hold lock_ itself and read several of them together
    // as one consistent state.
    std::shared_ptr<PacingClock> clock_;
    // mutable so that the const accessors can lock it.
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::vector<Clock::time_point> times_;
    std::vector<WirelessDisplayStreamStats> stats_;
    std::vector<Clock::time_point> statsTimes_;
    std::vector<long long> statsFrameSizes_;
    std::vector<long long> statsFrameCounts_;
    std::vector<std::string> stopReasons_;
};

WirelessDisplayConfig configFor(int fps, int maxWidth, bool showCursor,
                                std::optional<std::uint32_t> display = std::nullopt) {
    // Every test uses 0.9 as the third stored value, and a nullopt display means no monitor is
    // selected.
    return WirelessDisplayConfig::fromStoredValues(display, fps, 0.9, maxWidth, showCursor);
}

std::size_t threadCount() {
    std::size_t count = 0;
    // Each entry under /proc/self/task is one thread of this process, so this counts the threads
    // without any help from the code under test.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Waits (bounded) for the process to have `count` threads: threads leave no event to
// wait for, so their number is looked at again until it matches.
bool threadsReach(std::size_t count) {
    // The 20 s bound turns a thread that never ends into a failed expectation instead of a hung
    // test.
    const Clock::time_point deadline = Clock::now() + 20s;
    while (threadCount() != count && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Checked once more after the loop, so a match at the deadline itself still counts.
    return threadCount() == count;
}

// Ticks `clock` until `recorder` holds `count` frames; false when they did not come within
// 10 s of clock time, or when the capture loop stopped ticking.
bool tickUntilFrames(ManualPacingClock& clock, const FrameRecorder& recorder, std::size_t count) {
    // The loop stops as soon as enough frames are recorded, and a false tick means the loop is no
    // longer waiting on the clock.
    for (int tick = 0; tick < 600 && recorder.frameCount() < count; ++tick) {
        if (!clock.tick()) return false;
    }
    // The count is read again after settle(), which must also succeed.
    return clock.settle() && recorder.frameCount() >= count;
}

// Keeps the X server from answering (SIGSTOP) until the end of the scope.
class FrozenServer {
public:
    // SIGSTOP halts the Xvfb process, so its clients block on any request that needs an answer
    // until it is continued.
    explicit FrozenServer(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    // Thawing in the destructor also resumes the server when an ASSERT leaves the scope early, so
    // later tests find it running.
    ~FrozenServer() { thaw(); }
    void thaw() {
        if (pid_ > 0) kill(pid_, SIGCONT);
        // Setting pid_ to -1 makes a second thaw(), such as the destructor's after an explicit
        // call, send nothing.
        pid_ = -1;
    }

private:
    pid_t pid_;
};

class WirelessDisplayStreamServiceTest : public ::testing::Test {
protected:
    // One Xvfb serves the whole suite. If it failed to start, DISPLAY is unset instead, and each
    // SetUp then fails with the server's failure text.
    static void SetUpTestSuite() {
        server_ = new XvfbServer(screenWidth, screenHeight);
        display_ = new ScopedDisplayVariable(server_->running() ? server_->name().c_str() : nullptr);
    }
    static void TearDownTestSuite() {
        // DISPLAY is restored before the server it names goes away.
        delete display_;
        delete server_;
        display_ = nullptr;
        server_ = nullptr;
    }
    // Each test gets its own connection and a uniform 0x202020 background, so colours drawn by
    // earlier tests cannot show up in its frames.
    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->failure();
        screen_ = std::make_unique<TestScreen>(server_->name());
        ASSERT_TRUE(screen_->connected());
        screen_->fill(0, 0, screenWidth, screenHeight, 0x202020);
    }

    static std::optional<JpegImage> decodeFrame(const FrameRecorder& recorder, std::size_t index) {
        // An empty optional means the bytes did not decode as a JPEG.
        return JpegImage::decode(recorder.frame(index));
    }

    static XvfbServer* server_;
    static ScopedDisplayVariable* display_;
    std::unique_ptr<TestScreen> screen_;
};

XvfbServer* WirelessDisplayStreamServiceTest::server_ = nullptr;
ScopedDisplayVariable* WirelessDisplayStreamServiceTest::display_ = nullptr;

TEST_F(WirelessDisplayStreamServiceTest, ListsTheWholeScreenAsTheMainDisplay) {
    EXPECT_TRUE(WirelessDisplayStreamService::hasScreenRecordingPermission());
    EXPECT_TRUE(WirelessDisplayStreamService::requestScreenRecordingPermission());
    // Without RandR monitors defined, the one entry must span the whole 1280×720 screen.
    const auto displays = WirelessDisplayStreamService::listDisplays();
    ASSERT_EQ(displays.size(), 1U);
    EXPECT_EQ(displays[0].width, screenWidth);
    EXPECT_EQ(displays[0].height, screenHeight);
    EXPECT_TRUE(displays[0].isMain);
    EXPECT_EQ(displays[0].title, "Display 1 (1280\u00D7720) \u00B7 Main");
    // A second listing must give the same result.
    EXPECT_EQ(WirelessDisplayStreamService::listDisplays(), displays);
}

TEST_F(WirelessDisplayStreamServiceTest, ListsRandrMonitorsWithThePrimaryAsMain) {
    screen_->addMonitor("LEFT", 0, 0, 640, 720, false);
    screen_->addMonitor("RIGHT", 640, 0, 640, 720, true);
    const auto displays = WirelessDisplayStreamService::listDisplays();
    // The monitors are removed right after listing, before any assertion can return early, so the
    // shared server is left without them.
    screen_->removeMonitor("LEFT");
    screen_->removeMonitor("RIGHT");

    // At least two, because the server may report other monitors beside the two defined here.
    ASSERT_GE(displays.size(), 2U);
    int mains = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const DisplayTargetInfo& d = displays[i];
        mains += d.isMain;
        // Titles are numbered by position in the list, starting at 1.
        const std::string expected = displaytargets::title(static_cast<int>(i) + 1, d.width, d.height, d.isMain);
        EXPECT_EQ(d.title, expected);
    }
    EXPECT_EQ(mains, 1);
    // Looked up by id rather than by position, because the order of the list is not asserted.
    const auto right = std::find_if(displays.begin(), displays.end(),
                                    [](const auto& d) { return d.id == displaytargets::monitorID("RIGHT"); });
    ASSERT_NE(right, displays.end());
    EXPECT_TRUE(right->isMain);
    EXPECT_EQ(right->width, 640);
    const auto left = std::find_if(displays.begin(), displays.end(),
                                   [](const auto& d) { return d.id == displaytargets::monitorID("LEFT"); });
    ASSERT_NE(left, displays.end());
    EXPECT_FALSE(left->isMain);
}

class CaptureModeTest : public WirelessDisplayStreamServiceTest,
                        public ::testing::WithParamInterface<WirelessDisplayCaptureMode> {};

// Scaling 1280×720 to the 640 limit halves both axes. The red rectangle (100..500, 100..300) lands
// at 50..250, 50..150, which contains (150,100), and the blue one (800..1000, 400..600) lands at
// 400..500, 200..300, which contains (450,250).
TEST_P(CaptureModeTest, CapturesTheScreenScaledToTheWidthLimit) {
    screen_->fill(100, 100, 400, 200, 0xE01010);  // red
    screen_->fill(800, 400, 200, 200, 0x1030E0);  // blue
    // The shared-memory option selects the mode, and the run must report it back through
    // captureMode().
    WirelessDisplayStreamService service({.useSharedMemory = GetParam() == WirelessDisplayCaptureMode::live});
    FrameRecorder recorder;
    service.start(configFor(30, 640, false), recorder.frameHandler());
    EXPECT_TRUE(service.isStreaming());
    EXPECT_EQ(service.captureMode(), GetParam());
    ASSERT_GE(recorder.waitForFrames(1), 1U);
    service.stop();

    const auto image = decodeFrame(recorder, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 360);
    EXPECT_TRUE(colourNear(image->pixel(150, 100), 0xE01010)) << std::hex << image->pixel(150, 100);
    EXPECT_TRUE(colourNear(image->pixel(450, 250), 0x1030E0)) << std::hex << image->pixel(450, 250);
    EXPECT_TRUE(colourNear(image->pixel(20, 300), 0x202020)) << std::hex << image->pixel(20, 300);
    EXPECT_TRUE(colourNear(image->pixel(600, 30), 0x202020)) << std::hex << image->pixel(600, 30);
}

TEST_P(CaptureModeTest, DrawsThePointerOnlyWhenAsked) {
    screen_->fill(0, 0, screenWidth, screenHeight, 0xF0F0F0);
    screen_->movePointer(300, 300);
    for (const bool showCursor : {true, false}) {
        WirelessDisplayStreamService service({.useSharedMemory = GetParam() == WirelessDisplayCaptureMode::live});
        FrameRecorder recorder;
        // A limit of 1600 is above the 1280 width, so frames are unscaled and the pointer sits at
        // its screen position.
        service.start(configFor(30, 1600, showCursor), recorder.frameHandler());
        ASSERT_GE(recorder.waitForFrames(1), 1U);
        service.stop();
        const auto image = decodeFrame(recorder, 0);
        ASSERT_TRUE(image);
        int darkPixels = 0;
        // The 40×40 box around the pointer at (300,300) counts pixels that differ from the light
        // fill by more than the tolerance of 60.
        for (int y = 280; y < 320; ++y) {
            for (int x = 280; x < 320; ++x) darkPixels += !colourNear(image->pixel(x, y), 0xF0F0F0, 60);
        }
        if (showCursor) {
            EXPECT_GT(darkPixels, 10) << "the pointer should be drawn";
        } else {
            EXPECT_EQ(darkPixels, 0) << "the pointer should be left out";
        }
    }
}

// The name generator turns the parameter into the suffixes Live and Screenshots.
INSTANTIATE_TEST_SUITE_P(BothModes, CaptureModeTest,
                         ::testing::Values(WirelessDisplayCaptureMode::live, WirelessDisplayCaptureMode::screenshots),
                         [](const auto& info) {
                             return info.param == WirelessDisplayCaptureMode::live ? "Live" : "Screenshots";
                         });

TEST_F(WirelessDisplayStreamServiceTest, CapturesTheSelectedMonitorOrTheMainOneWhenItIsGone) {
    // The left half is red and the right half green, so the sampled colour shows which monitor was
    // captured.
    screen_->fill(0, 0, 640, 720, 0xE01010);
    screen_->fill(640, 0, 640, 720, 0x10C020);
    screen_->addMonitor("LEFT", 0, 0, 640, 720, false);
    screen_->addMonitor("RIGHT", 640, 0, 640, 720, true);
    struct Case {
        std::optional<std::uint32_t> selected;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {displaytargets::monitorID("LEFT"), 0xE01010},
        {displaytargets::monitorID("RIGHT"), 0x10C020},
        {12345, 0x10C020},  // not attached: the main (primary) monitor
        {std::nullopt, 0x10C020},
    };
    for (const Case& c : cases) {
        WirelessDisplayStreamService service;
        FrameRecorder recorder;
        service.start(configFor(30, 1600, false, c.selected), recorder.frameHandler());
        ASSERT_GE(recorder.waitForFrames(1), 1U);
        service.stop();
        const auto image = decodeFrame(recorder, 0);
        ASSERT_TRUE(image);
        // Every case yields 640×720, which shows that one monitor, not the whole screen, was
        // captured.
        EXPECT_EQ(image->width, 640);
        EXPECT_EQ(image->height, 720);
        EXPECT_TRUE(colourNear(image->pixel(320, 360), c.colour)) << std::hex << image->pixel(320, 360);
    }
    screen_->removeMonitor("LEFT");
    screen_->removeMonitor("RIGHT");
}

// A monitor that changes size while it is streamed is followed; one that goes away
// ends the run with a message. (This server refuses to redefine a monitor in place,
// so a resize is a removal and a new definition under the same name.)
TEST_F(WirelessDisplayStreamServiceTest, FollowsAResizedMonitorAndStopsWhenItIsGone) {
    // The same sequence runs in shared-memory and screenshot mode, each on a fresh monitor
    // definition.
    for (const bool sharedMemory : {true, false}) {
        screen_->addMonitor("RIGHT", 640, 0, 640, 720, false);
        WirelessDisplayStreamService service({.useSharedMemory = sharedMemory});
        FrameRecorder recorder;
        // No statistics handler, and the stopped handler as fourth argument so the end of the run
        // can be observed.
        service.start(configFor(30, 1600, false, displaytargets::monitorID("RIGHT")), recorder.frameHandler(), {},
                      recorder.stoppedHandler());
        ASSERT_GE(recorder.waitForFrames(1), 1U);
        auto image = decodeFrame(recorder, 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 640);

        screen_->removeMonitor("RIGHT");
        // The same name comes back at 320×360, so the run must follow the new size without being
        // restarted.
        screen_->addMonitor("RIGHT", 640, 0, 320, 360, false);
        screen_->fill(640, 0, 320, 360, 0x3050E0);
        const auto resized = [&] {
            for (std::size_t i = 0; i < recorder.frameCount(); ++i) {
                const auto frame = decodeFrame(recorder, i);
                if (frame && frame->width == 320 && frame->height == 360) return true;
            }
            return false;
        };
        // Drawing keeps frames coming until one has the new size (the run looks at the layout once a second).
        for (int drawn = 0; drawn < 200 && !resized(); ++drawn) {
            screen_->fill(640, 0, 32, 32, static_cast<std::uint32_t>(drawn * 0x010203));
            // Waits up to 100 ms for one more frame before checking again.
            recorder.waitForFrames(recorder.frameCount() + 1, 100ms);
        }
        EXPECT_TRUE(resized()) << (sharedMemory ? "live" : "screenshots") << ": no frame of the new size";
        EXPECT_TRUE(service.isStreaming());

        // Removing the streamed monitor must end the run on its own, with no stop() call.
        screen_->removeMonitor("RIGHT");
        ASSERT_TRUE(recorder.waitForStop(10s));
        EXPECT_EQ(recorder.stopReasons(), std::vector<std::string>{"The streamed display is no longer connected."});
        EXPECT_FALSE(service.isStreaming());
    }
}

TEST_F(WirelessDisplayStreamServiceTest, SendsNewFramesOnlyWhenTheScreenOrPointerChanges) {
    // The test drives the run's ticks itself, so "30 ticks" means exactly 30 capture
    // opportunities.
    const auto clock = std::make_shared<ManualPacingClock>();
    WirelessDisplayStreamService service({.clock = clock});
    FrameRecorder recorder;
    service.start(configFor(60, 640, true), recorder.frameHandler());
    // The default options must give live mode here, since skipping unchanged frames is checked in
    // that mode.
    ASSERT_EQ(service.captureMode(), WirelessDisplayCaptureMode::live);
    ASSERT_GE(recorder.waitForFrames(1), 1U);
    for (int tick = 0; tick < 30; ++tick) ASSERT_TRUE(clock->tick());
    ASSERT_TRUE(clock->settle());
    EXPECT_EQ(recorder.frameCount(), 1U) << "an unchanged screen gives no new frame in 30 ticks";

    screen_->fill(500, 300, 100, 100, 0xFFFF00);
    ASSERT_TRUE(tickUntilFrames(*clock, recorder, 2)) << "drawing gives a new frame";
    const auto image = decodeFrame(recorder, recorder.frameCount() - 1);
    ASSERT_TRUE(image);
    // The yellow square at 500..600, 300..400 is halved to 250..300, 150..200, and (275,175) is
    // its centre.
    EXPECT_TRUE(colourNear(image->pixel(275, 175), 0xFFFF00));

    const std::size_t before = recorder.frameCount();
    // Only the pointer moves here; showCursor is true, so this change must also produce a frame.
    screen_->movePointer(700, 100);
    EXPECT_TRUE(tickUntilFrames(*clock, recorder, before + 1)) << "moving the pointer gives a new frame";
    service.stop();
}

TEST_F(WirelessDisplayStreamServiceTest, ReportsStatisticsWithTheFirstFrameAfterAWindow) {
    // The animation keeps the screen changing, so frames keep coming until the statistics window
    // has passed.
    ScreenAnimation animation(server_->name());
    const auto clock = std::make_shared<ManualPacingClock>();
    WirelessDisplayStreamService service({.clock = clock});
    // The recorder stamps statistics with the run's clock, so statsTimes_ is directly comparable
    // with `started`.
    FrameRecorder recorder(clock);
    const Clock::time_point started = clock->now();
    service.start(configFor(30, 640, false), recorder.frameHandler(), recorder.statsHandler());
    // Each round checks for statistics without waiting, then ticks once, for at most 300 ticks.
    for (int tick = 0; tick < 300 && !recorder.waitForStats(0s); ++tick) ASSERT_TRUE(clock->tick());
    ASSERT_TRUE(recorder.waitForStats());
    service.stop();

    // Several fields are read together under the recorder's own lock.
    std::lock_guard guard(recorder.lock_);
    const WirelessDisplayStreamStats& first = recorder.stats_.front();
    const double elapsed = std::chrono::duration<double>(recorder.statsTimes_.front() - started).count();
    // The first report comes at least 0.75 s of clock time after the start.
    EXPECT_GE(elapsed, 0.75);
    EXPECT_EQ(first.framesSent, recorder.statsFrameCounts_.front()) << "framesSent counts the delivered frames";
    EXPECT_EQ(first.lastFrameBytes, recorder.statsFrameSizes_.front()) << "the size of the frame just delivered";
    // Both sides use the same manual clock instant, so the rate equals frames over elapsed time
    // exactly. For example, 27 frames over 0.9 s gives 30.
    EXPECT_DOUBLE_EQ(first.currentFPS, static_cast<double>(first.framesSent) / elapsed);
    // 30 fps were asked for, so 37.5 is the most accepted.
    EXPECT_LE(first.currentFPS, 30 * 1.25);
}

TEST_F(WirelessDisplayStreamServiceTest, DropsTicksWhileAFrameIsBeingDelivered) {
    // Content that changes faster than the ticks, so every missed tick would have a frame to send.
    ScreenAnimation animation(server_->name(), std::chrono::microseconds(0));
    const auto clock = std::make_shared<ManualPacingClock>();
    WirelessDisplayStreamService service({.clock = clock});
    std::mutex lock;
    int calls = 0;
    std::optional<Clock::time_point> released;
    std::vector<Clock::time_point> deliveries;
    std::vector<std::pair<long long, int>> sentAndCalls;
    std::promise<void> enough;
    service.start(
        configFor(60, 640, false),
        [&](std::span<const std::uint8_t>) {
            {
                std::lock_guard guard(lock);
                // Only the first delivery is slow; each later one just records its clock time.
                if (++calls > 1) {
                    deliveries.push_back(clock->now());
                    return;
                }
            }
            // One second is 60 ticks at 60 fps, all due while this frame is still being delivered.
            clock->advance(1s);  // a slow consumer: 60 ticks pass meanwhile
            std::lock_guard guard(lock);
            released = clock->now();
        },
        [&](const WirelessDisplayStreamStats& stats) {
            std::lock_guard guard(lock);
            sentAndCalls.emplace_back(stats.framesSent, calls);
            // The second report releases the wait below, so both reports cover the slow frame.
            if (sentAndCalls.size() == 2) enough.set_value();
        });
    // The next tick after the slow frame is the next one on the grid, not one of those it missed.
    const auto nextTick = clock->settle();
    ASSERT_TRUE(nextTick);
    std::future<void> statsReported = enough.get_future();
    for (int tick = 0; tick < 300 && statsReported.wait_for(0s) != std::future_status::ready; ++tick) {
        ASSERT_TRUE(clock->tick());
    }
    ASSERT_EQ(statsReported.wait_for(10s), std::future_status::ready);
    service.stop();

    std::lock_guard guard(lock);
    ASSERT_TRUE(released);
    // The first tick after release lies strictly after it and at most one live interval later.
    EXPECT_GT(*nextTick, *released);
    EXPECT_LE(*nextTick - *released, framepacing::liveInterval(60));
    // Queued ticks would arrive in a burst right after the slow frame; dropped ones never come.
    const auto soonAfter =
        std::count_if(deliveries.begin(), deliveries.end(), [&](auto t) { return t - *released < 100ms; });
    // At 60 fps a tick comes about every 16 ms, so 100/16 = 6 in integer division fit in 100 ms,
    // plus 2 to spare (8 in all). A burst of the 60 missed ticks would far exceed this.
    EXPECT_LE(soonAfter, 100 / 16 + 2);
    // Each report's framesSent must equal the handler calls made before it, the slow one included.
    for (const auto& [sent, delivered] : sentAndCalls) EXPECT_EQ(sent, delivered) << "framesSent counts deliveries";
}

TEST_F(WirelessDisplayStreamServiceTest, PacesTheScreenshotLoopAtThirtyFramesPerSecondAtMost) {
    ScreenAnimation animation(server_->name());
    const auto clock = std::make_shared<ManualPacingClock>();
    // Shared memory is turned off, which forces the screenshot loop.
    WirelessDisplayStreamService service({.useSharedMemory = false, .clock = clock});
    FrameRecorder recorder;
    service.start(configFor(60, 640, false), recorder.frameHandler());
    ASSERT_EQ(service.captureMode(), WirelessDisplayCaptureMode::screenshots);
    ASSERT_GE(recorder.waitForFrames(1), 1U);
    // One screenshot per tick, the ticks 1/30 s apart although 60 fps were asked for.
    Clock::time_point previous = clock->now();
    for (int tick = 0; tick < 30; ++tick) {
        const auto at = clock->tick();
        ASSERT_TRUE(at);
        // Every tick is exactly one 30 fps interval after the previous one, not a 60 fps interval.
        EXPECT_EQ(*at - previous, framepacing::screenshotInterval(30));
        previous = *at;
    }
    ASSERT_TRUE(clock->settle());
    // 31 is the first frame plus one frame for each of the 30 ticks.
    EXPECT_EQ(recorder.frameCount(), 31U);
    service.stop();
}

TEST_F(WirelessDisplayStreamServiceTest, StartingAgainReplacesTheRunAndStopEndsIt) {
    ScreenAnimation animation(server_->name());
    WirelessDisplayStreamService service;
    service.stop();  // stopping a stopped service does nothing
    EXPECT_FALSE(service.isStreaming());
    // With no run, captureMode() is empty.
    EXPECT_FALSE(service.captureMode());

    FrameRecorder first;
    FrameRecorder second;
    service.start(configFor(60, 640, false), first.frameHandler());
    ASSERT_GE(first.waitForFrames(1), 1U);
    // Starting again while running replaces the run, and firstCount is read only after this start
    // has returned.
    service.start(configFor(60, 640, false), second.frameHandler());
    const std::size_t firstCount = first.frameCount();
    ASSERT_GE(second.waitForFrames(5), 5U);
    EXPECT_EQ(first.frameCount(), firstCount) << "the first run ended when the second started";
    EXPECT_TRUE(service.isStreaming());

    // stop() returns once the capture thread has ended: nothing can come after it.
    service.stop();
    EXPECT_FALSE(service.isStreaming());
    EXPECT_FALSE(service.captureMode());
    const std::size_t secondCount = second.frameCount();
    // Drawing now would produce a frame if anything were still capturing.
    screen_->fill(0, 0, 100, 100, 0xFFFFFF);
    EXPECT_EQ(second.frameCount(), secondCount) << "no frame after stop";
    service.stop();
}

TEST_F(WirelessDisplayStreamServiceTest, AStopDuringStartLeavesNothingRunning) {
    WirelessDisplayStreamService service;
    FrameRecorder recorder;
    // Threads counted before the start, so the threads the start adds can be recognised.
    const std::size_t baseline = threadCount();
    std::future<void> starting;
    {
        // The frozen server makes the start block while it connects.
        FrozenServer frozen(server_->pid());  // the start hangs while connecting
        starting = std::async(std::launch::async, [&] { service.start(configFor(60, 640, false), recorder.frameHandler()); });
        // The starting thread and its capture thread: the start is under way and cannot end while the server is frozen.
        ASSERT_TRUE(threadsReach(baseline + 2));
        // stop() runs while the start is still blocked on the frozen server.
        service.stop();
    }
    // Leaving the scope has thawed the server, so the start can finish and find that it was
    // overtaken.
    ASSERT_EQ(starting.wait_for(20s), std::future_status::ready);
    // get() rethrows any exception the start threw.
    starting.get();
    EXPECT_FALSE(service.isStreaming()) << "the stop came after the start";
    EXPECT_TRUE(threadsReach(baseline));
    EXPECT_EQ(recorder.frameCount(), 0U);
}

TEST_F(WirelessDisplayStreamServiceTest, TwoStartsTogetherLeaveExactlyOneRun) {
    ScreenAnimation animation(server_->name());
    // Each start gets a handler counting into its own slot, so the frames show which run survived.
    WirelessDisplayStreamService service;
    // Frames of each start, counted together so that the test can wait for either.
    std::mutex lock;
    std::condition_variable delivered;
    std::size_t framesOf[2] = {0, 0};
    const auto countingInto = [&](std::size_t index) {
        return [&, index](std::span<const std::uint8_t>) {
            std::lock_guard guard(lock);
            ++framesOf[index];
            delivered.notify_all();
        };
    };
    const std::size_t baseline = threadCount();
    std::future<void> startA;
    std::future<void> startB;
    {
        FrozenServer frozen(server_->pid());
        // The two starts race, both blocked on the frozen server until the scope ends.
        startA = std::async(std::launch::async, [&] { service.start(configFor(60, 640, false), countingInto(0)); });
        startB = std::async(std::launch::async, [&] { service.start(configFor(60, 640, false), countingInto(1)); });
        // Both starts under way, each with its capture thread, while the server is frozen.
        ASSERT_TRUE(threadsReach(baseline + 4));
    }
    ASSERT_EQ(startA.wait_for(20s), std::future_status::ready);
    ASSERT_EQ(startB.wait_for(20s), std::future_status::ready);
    startA.get();
    startB.get();
    // One run must be left after both starts return.
    EXPECT_TRUE(service.isStreaming());
    {
        // The run that was overtaken is never armed: all frames come from the other one.
        std::unique_lock guard(lock);
        // Waits until five frames arrived from either run, up to 20 s.
        ASSERT_TRUE(delivered.wait_for(guard, 20s, [&] { return framesOf[0] + framesOf[1] >= 5; }));
        // Exactly one of the two counts is nonzero.
        EXPECT_TRUE((framesOf[0] == 0) != (framesOf[1] == 0)) << framesOf[0] << " and " << framesOf[1];
    }

    service.stop();
    // The overtaken start's capture thread must have ended as well as the surviving one.
    EXPECT_TRUE(threadsReach(baseline)) << "no capture thread is left behind";
}

TEST_F(WirelessDisplayStreamServiceTest, AFrameHandlerMayStopTheService) {
    const std::size_t baseline = threadCount();
    WirelessDisplayStreamService service;
    std::promise<void> stopped;
    std::atomic<int> calls{0};
    service.start(configFor(30, 640, false), [&](std::span<const std::uint8_t>) {
        // fetch_add makes only the first call stop the service, even if further calls arrive.
        if (calls.fetch_add(1) == 0) {
            // stop() is called on the capture thread itself, inside the handler, and must return
            // so that the promise is set.
            service.stop();
            stopped.set_value();
        }
    });
    ASSERT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(service.isStreaming());
    screen_->fill(0, 0, 100, 100, 0xFFFFFF);
    // The capture thread lets itself go and ends: after that no frame can come.
    EXPECT_TRUE(threadsReach(baseline));
    // No delivery happened after the handler stopped the service.
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(WirelessDisplayStreamServiceTest, RequiresAFrameHandler) {
    WirelessDisplayStreamService service;
    // A null frame handler is rejected with std::invalid_argument before any run begins.
    EXPECT_THROW(service.start(configFor(30, 640, false), nullptr), std::invalid_argument);
    EXPECT_FALSE(service.isStreaming());
}

TEST_F(WirelessDisplayStreamServiceTest, WithoutAReachableDisplayPermissionIsDenied) {
    // First DISPLAY unset, then a display name where no server is expected to listen.
    for (const char* value : {static_cast<const char*>(nullptr), ":9876"}) {
        ScopedDisplayVariable display(value);
        EXPECT_FALSE(WirelessDisplayStreamService::hasScreenRecordingPermission());
        EXPECT_FALSE(WirelessDisplayStreamService::requestScreenRecordingPermission());
        EXPECT_TRUE(WirelessDisplayStreamService::listDisplays().empty());
        WirelessDisplayStreamService service;
        FrameRecorder recorder;
        try {
            service.start(configFor(30, 640, false), recorder.frameHandler());
            ADD_FAILURE() << "start should fail without a display";
        } catch (const WirelessDisplayError& error) {
            // Both cases give the same error value and the same English text.
            EXPECT_EQ(error, WirelessDisplayError::permissionDenied());
            EXPECT_EQ(error.errorDescription(QuorLanguage::en),
                      "Screen capture needs access to an X11 display (DISPLAY is not set or not reachable).");
        }
        EXPECT_FALSE(service.isStreaming());
    }
}

TEST(WirelessDisplayReducedServer, WithoutRandrTheRootWindowIsTheOneDisplay) {
    // The server runs without RANDR, so the listing must fall back to the root window.
    XvfbServer server(640, 480, {"-extension", "RANDR"});
    ASSERT_TRUE(server.running()) << server.failure();
    ScopedDisplayVariable display(server.name().c_str());
    const auto displays = WirelessDisplayStreamService::listDisplays();
    ASSERT_EQ(displays.size(), 1U);
    EXPECT_EQ(displays[0], (DisplayTargetInfo{displaytargets::monitorID("root"), 640, 480,
                                              "Display 1 (640\u00D7480) \u00B7 Main", true}));
    WirelessDisplayStreamService service;
    FrameRecorder recorder;
    // Selecting the root window's id captures the whole 640×480 screen, unscaled under the 1600
    // limit.
    service.start(configFor(30, 1600, false, displays[0].id), recorder.frameHandler());
    ASSERT_GE(recorder.waitForFrames(1), 1U);
    service.stop();
    const auto image = JpegImage::decode(recorder.frame(0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
}

TEST(WirelessDisplayReducedServer, WithoutSharedMemoryTheScreenshotLoopTakesOver) {
    // Without MIT-SHM, the default options must still fall back to the screenshot loop.
    XvfbServer server(640, 480, {"-extension", "MIT-SHM"});
    ASSERT_TRUE(server.running()) << server.failure();
    ScopedDisplayVariable display(server.name().c_str());
    WirelessDisplayStreamService service;
    FrameRecorder recorder;
    service.start(configFor(30, 1600, true), recorder.frameHandler());
    EXPECT_EQ(service.captureMode(), WirelessDisplayCaptureMode::screenshots);
    EXPECT_GE(recorder.waitForFrames(3), 3U);
    service.stop();
}

TEST(WirelessDisplayServerLoss, StopsOnItsOwnAndTellsWhy) {
    for (const auto mode : {WirelessDisplayCaptureMode::live, WirelessDisplayCaptureMode::screenshots}) {
        // Each mode gets a fresh server, because this test stops it.
        XvfbServer server(640, 480);
        ASSERT_TRUE(server.running()) << server.failure();
        ScopedDisplayVariable display(server.name().c_str());
        WirelessDisplayStreamService service({.useSharedMemory = mode == WirelessDisplayCaptureMode::live});
        FrameRecorder recorder;
        service.start(configFor(30, 640, false), recorder.frameHandler(), nullptr, recorder.stoppedHandler());
        ASSERT_GE(recorder.waitForFrames(1), 1U);
        // Ends the Xvfb process while the run is capturing from it.
        server.stop();
        ASSERT_TRUE(recorder.waitForStop());
        EXPECT_FALSE(service.isStreaming());
        EXPECT_EQ(recorder.stopReasons(), std::vector<std::string>{"The connection to the X display was lost."});
        // stop() after the run ended on its own must not call the stopped handler again.
        service.stop();
        EXPECT_EQ(recorder.stopReasons().size(), 1U) << "stop() does not call the stopped handler";
    }
}

TEST(WirelessDisplayServerLoss, StopDoesNotCallTheStoppedHandler) {
    XvfbServer server(640, 480);
    ASSERT_TRUE(server.running()) << server.failure();
    ScopedDisplayVariable display(server.name().c_str());
    WirelessDisplayStreamService service;
    FrameRecorder recorder;
    service.start(configFor(30, 640, false), recorder.frameHandler(), nullptr, recorder.stoppedHandler());
    ASSERT_GE(recorder.waitForFrames(1), 1U);
    service.stop();  // returns once the capture thread has ended
    // The server goes away only after stop() has returned, so no run is left to report the loss.
    server.stop();
    EXPECT_TRUE(recorder.stopReasons().empty());
}

}  // namespace
}  // namespace corvane
