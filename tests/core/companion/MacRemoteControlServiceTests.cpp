// Remote actions against real parts: a private D-Bus session bus with test MPRIS
// players, a private PulseAudio with a null sink driven through pactl, and a
// private Xvfb where a test window records the keys it receives.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/companion/MacRemoteControlService.hpp"
#include "kit/TempDir.hpp"
#include "kit/suite/PrivateSessionBus.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "support/HelperProcess.hpp"
#include "support/XvfbServer.hpp"

namespace corvane {
namespace {

using testing::HelperProcess;
using testing::PrivateSessionBus;
using testing::TempDir;
using namespace std::chrono_literals;

// Test helper programs are built under the build directory named by CORVANE_BINARY_DIR.
const std::string kHelpers = std::string(CORVANE_BINARY_DIR) + "/tests/";

// Starts a test MPRIS player under `name` with the given playback status. Waiting for its "ready"
// line means the player is on the bus before the service looks for players.
std::unique_ptr<HelperProcess> startPlayer(const std::string& busAddress, const std::string& name,
                                           const std::string& status) {
    auto player = std::make_unique<HelperProcess>(
        std::vector<std::string>{kHelpers + "corvane_test_mpris_player", busAddress, name, status});
    EXPECT_EQ(player->readLine(), "ready");
    return player;
}

// A private Xvfb with the recording window focused.
struct KeyboardScreen {
    // If Xvfb fails to start, no recorder is launched and `ready` stays false. Tests assert on
    // `ready` and print xvfb.failure().
    KeyboardScreen() : xvfb(320, 200) {
        if (!xvfb.running()) return;
        recorder = std::make_unique<HelperProcess>(std::vector<std::string>{kHelpers + "corvane_test_key_recorder", xvfb.name()});
        // Once ready, the recorder prints one "press <keysym>" or "release <keysym>" line for each
        // key event its focused window receives.
        ready = recorder->readLine() == "ready";
    }
    testing::XvfbServer xvfb;
    std::unique_ptr<HelperProcess> recorder;
    bool ready = false;
};

// A private PulseAudio whose only (hence default) sink is a null sink.
struct SoundServer {
    // HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME all point into the scratch directory, so the
    // daemon's state stays there. With -n and the two -L modules it loads only a native socket
    // with anonymous access and one null sink. That sink is therefore the default sink.
    explicit SoundServer(const TempDir& scratch) {
        const std::string home = scratch.path().string();
        const std::string socket = home + "/native";
        daemon = std::make_unique<HelperProcess>(
            std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                     "--use-pid-file=no", "-L",
                                     "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                                     "module-null-sink sink_name=corvane_test"},
            std::map<std::string, std::string>{{"HOME", home}, {"XDG_RUNTIME_DIR", home}, {"XDG_CONFIG_HOME", home}});
        // Every pactl call, this helper's and the service's (through toolEnvironment), reaches the
        // private daemon through PULSE_SERVER.
        environment = {{"PULSE_SERVER", "unix:" + socket}};
        // Polls `pactl info` up to 100 times, 50 ms apart, so the daemon gets about five seconds
        // to answer. If it never does, `ready` stays false.
        for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
            ready = pactl({"info"}).exitCode == 0;
            if (!ready) std::this_thread::sleep_for(50ms);
        }
    }
    // Runs /usr/bin/pactl against the private server and returns the result without checking it.
    QuorProcessResult pactl(std::vector<std::string> arguments) const {
        QuorProcessRequest request;
        request.executable = "/usr/bin/pactl";
        request.arguments = std::move(arguments);
        request.environment = environment;
        return QuorProcessRunner::run(request);
    }
    // The percentage is passed through unchanged, so a start of 120 sets the sink above 100%.
    void setVolume(int percent) const { pactl({"set-sink-volume", "@DEFAULT_SINK@", std::to_string(percent) + "%"}); }
    std::string volumeLine() const { return pactl({"get-sink-volume", "@DEFAULT_SINK@"}).stdoutString(); }

    std::unique_ptr<HelperProcess> daemon;
    std::map<std::string, std::string> environment;
    bool ready = false;
};

// Targets nothing answers: a bus socket path in the scratch directory that is never created, and a
// display number no test starts.
MacRemoteControlService::Targets unreachableTargets(const TempDir& scratch) {
    MacRemoteControlService::Targets targets;
    targets.busAddress = "unix:path=" + (scratch.path() / "no-bus").string();
    targets.display = ":32765";
    return targets;
}

// When exactly one player is Playing, it receives the action. Otherwise the player whose bus name
// sorts first ("alpha" before "zeta") receives it, and that includes the case where both are
// Playing.
TEST(MacRemoteControlServiceTest, MediaActionsGoToThePlayingPlayerElseTheFirstByBusName) {
    struct Case {
        const char* firstStatus;
        const char* secondStatus;
        MacRemoteAction action;
        bool secondReceives;
        const char* method;
        const char* detail;
    };
    const Case cases[] = {
        {"Paused", "Playing", MacRemoteAction::playPause, true, "PlayPause", "Sent Play/Pause media key"},
        {"Paused", "Stopped", MacRemoteAction::nextTrack, false, "Next", "Sent Next Track media key"},
        {"Playing", "Playing", MacRemoteAction::prevTrack, false, "Previous", "Sent Previous Track media key"},
    };
    for (const auto& c : cases) {
        TempDir scratch;
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
        // Started in reverse order, so the choice cannot follow the order of arrival.
        auto second = startPlayer(bus.address(), "zeta", c.secondStatus);
        auto first = startPlayer(bus.address(), "alpha", c.firstStatus);
        MacRemoteControlService::Targets targets = unreachableTargets(scratch);
        // Only the bus is reachable; the display stays unreachable, so a success here cannot come
        // from the key fallback.
        targets.busAddress = bus.address();

        EXPECT_EQ(MacRemoteControlService(targets).perform(c.action), (MacRemoteExecutionResult{true, c.detail}));
        auto& receiver = c.secondReceives ? second : first;
        auto& bystander = c.secondReceives ? first : second;
        EXPECT_EQ(receiver->readLine(), c.method);
        // The other player must print nothing within 300 ms, so exactly one player received the
        // call.
        EXPECT_EQ(bystander->readLine(300ms), std::nullopt);
    }
}

// The bus has no players, so media actions fall back to synthetic keys on the Xvfb display. Each
// action yields a press and then a release of its XF86 media keysym.
TEST(MacRemoteControlServiceTest, WithoutAPlayerMediaActionsPressTheMediaKeysOnTheDisplay) {
    PrivateSessionBus bus;
    KeyboardScreen screen;
    ASSERT_TRUE(screen.ready) << screen.xvfb.failure();
    MacRemoteControlService::Targets targets;
    targets.busAddress = bus.address();
    targets.display = screen.xvfb.name();
    const MacRemoteControlService service(targets);

    const std::pair<MacRemoteAction, const char*> cases[] = {{MacRemoteAction::playPause, "XF86AudioPlay"},
                                                             {MacRemoteAction::nextTrack, "XF86AudioNext"},
                                                             {MacRemoteAction::prevTrack, "XF86AudioPrev"}};
    for (const auto& [action, keysym] : cases) {
        EXPECT_TRUE(service.perform(action).success);
        EXPECT_EQ(screen.recorder->readLine(), std::string("press ") + keysym);
        EXPECT_EQ(screen.recorder->readLine(), std::string("release ") + keysym);
    }
}

// Only the display is set; slide actions are arrow-key presses on it.
TEST(MacRemoteControlServiceTest, SlideActionsPressAndReleaseTheArrowKeys) {
    KeyboardScreen screen;
    ASSERT_TRUE(screen.ready) << screen.xvfb.failure();
    MacRemoteControlService::Targets targets;
    targets.display = screen.xvfb.name();
    const MacRemoteControlService service(targets);

    EXPECT_EQ(service.perform(MacRemoteAction::slideNext), (MacRemoteExecutionResult{true, "Sent Next Slide (Right Arrow)"}));
    EXPECT_EQ(screen.recorder->readLine(), "press Right");
    EXPECT_EQ(screen.recorder->readLine(), "release Right");
    EXPECT_EQ(service.perform(MacRemoteAction::slidePrev),
              (MacRemoteExecutionResult{true, "Sent Previous Slide (Left Arrow)"}));
    EXPECT_EQ(screen.recorder->readLine(), "press Left");
    EXPECT_EQ(screen.recorder->readLine(), "release Left");
}

// Media actions share one generic failure text, while slide actions name the key they could not
// create.
TEST(MacRemoteControlServiceTest, WithoutBusAndDisplayKeyActionsFailWithTheirDetails) {
    TempDir scratch;
    const MacRemoteControlService service(unreachableTargets(scratch));
    const std::pair<MacRemoteAction, const char*> cases[] = {
        {MacRemoteAction::playPause, "Unable to dispatch media key event"},
        {MacRemoteAction::nextTrack, "Unable to dispatch media key event"},
        {MacRemoteAction::prevTrack, "Unable to dispatch media key event"},
        {MacRemoteAction::slideNext, "Could not create keyboard event for Next Slide (Right Arrow)"},
        {MacRemoteAction::slidePrev, "Could not create keyboard event for Previous Slide (Left Arrow)"},
    };
    for (const auto& [action, detail] : cases)
        EXPECT_EQ(service.perform(action), (MacRemoteExecutionResult{false, detail})) << action.rawValue();
}

// Each step moves the default sink by 8 points and clamps the result to 0..100. For example, 50 up
// gives 58, 50 down gives 42, 96 up gives 104 and clamps to 100, 5 down gives -3 and clamps to 0,
// and 120 down gives 112 and clamps to 100. The spaces around the expected level keep " 58% " from
// matching inside a longer number.
TEST(MacRemoteControlServiceTest, VolumeStepsByEightAndClampsOnTheDefaultSink) {
    TempDir scratch;
    SoundServer sound(scratch);
    ASSERT_TRUE(sound.ready) << "pulseaudio did not start";
    MacRemoteControlService::Targets targets;
    // The service's own pactl runs reach the private daemon because toolEnvironment carries
    // PULSE_SERVER.
    targets.toolEnvironment = sound.environment;
    const MacRemoteControlService service(targets);

    struct Case {
        int start;
        MacRemoteAction action;
        const char* detail;
        const char* level;
    };
    const Case cases[] = {
        {50, MacRemoteAction::volumeUp, "Volume 58%", " 58% "},   {50, MacRemoteAction::volumeDown, "Volume 42%", " 42% "},
        {96, MacRemoteAction::volumeUp, "Volume 100%", " 100% "}, {5, MacRemoteAction::volumeDown, "Volume 0%", " 0% "},
        {120, MacRemoteAction::volumeDown, "Volume 100%", " 100% "},
    };
    for (const auto& c : cases) {
        sound.setVolume(c.start);
        EXPECT_EQ(service.perform(c.action), (MacRemoteExecutionResult{true, c.detail})) << c.start;
        EXPECT_NE(sound.volumeLine().find(c.level), std::string::npos) << sound.volumeLine();
    }
}

// The detail follows the state read back after the toggle, which the pactl get-sink-mute output
// below confirms.
TEST(MacRemoteControlServiceTest, MuteTogglesAndReportsTheStateReadBack) {
    TempDir scratch;
    SoundServer sound(scratch);
    ASSERT_TRUE(sound.ready) << "pulseaudio did not start";
    MacRemoteControlService::Targets targets;
    targets.toolEnvironment = sound.environment;
    const MacRemoteControlService service(targets);

    EXPECT_EQ(service.perform(MacRemoteAction::volumeMute), (MacRemoteExecutionResult{true, "Muted"}));
    EXPECT_EQ(sound.pactl({"get-sink-mute", "@DEFAULT_SINK@"}).stdoutString(), "Mute: yes\n");
    EXPECT_EQ(service.perform(MacRemoteAction::volumeMute), (MacRemoteExecutionResult{true, "Unmuted"}));
    EXPECT_EQ(sound.pactl({"get-sink-mute", "@DEFAULT_SINK@"}).stdoutString(), "Mute: no\n");
}

// locateTool decides which pactl the service runs. For a script that exits with 1, its stderr
// becomes the detail. For a file that cannot be executed, the detail is the error text "Permission
// denied". When pactl is not found, an install hint in the current language is given. Up, down and
// mute all fail with the same detail.
TEST(MacRemoteControlServiceTest, SoundToolFailuresBecomeTheDetail) {
    TempDir scratch;
    const auto failing = scratch.write("failing-pactl", "#!/bin/sh\necho 'Connection failure: Connection refused' >&2\nexit 1\n",
                                       std::filesystem::perms::owner_all);
    const auto notExecutable = scratch.write("plain-pactl", "not a program\n");
    struct Case {
        std::optional<std::filesystem::path> tool;
        QuorLanguage language;
        const char* detail;
    };
    const Case cases[] = {
        {failing, QuorLanguage::en, "Connection failure: Connection refused"},
        {notExecutable, QuorLanguage::en, "Permission denied"},
        {std::nullopt, QuorLanguage::en,
         "'pactl' was not found. Install it with your package manager, for example: sudo apt install pulseaudio-utils"},
        {std::nullopt, QuorLanguage::tr,
         "'pactl' bulunamadı. Paket yöneticinizle kurun, örneğin: sudo apt install pulseaudio-utils"},
    };
    // The language is global state, so the previous value is saved and then restored after the
    // loop for later tests.
    const QuorLanguage before = QuorLanguage::current();
    for (const auto& c : cases) {
        QuorLanguage::setCurrent(c.language);
        MacRemoteControlService::Targets targets;
        // The lambda captures `c` by reference, which holds because each service is built and used
        // inside this iteration.
        targets.locateTool = [&](std::string_view name) {
            EXPECT_EQ(name, "pactl");
            return c.tool;
        };
        for (const auto action : {MacRemoteAction::volumeUp, MacRemoteAction::volumeDown, MacRemoteAction::volumeMute})
            EXPECT_EQ(MacRemoteControlService(targets).perform(action), (MacRemoteExecutionResult{false, c.detail}));
    }
    QuorLanguage::setCurrent(before);
}

}  // namespace
}  // namespace corvane
