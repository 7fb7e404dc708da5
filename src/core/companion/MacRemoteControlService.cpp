/*
 * Carries out phone remote actions on the Linux desktop. perform dispatches each action to one of
 * four paths. Media keys first try an MPRIS call on the session D-Bus and fall back to an XTest
 * key tap when no bus or player is found. Slides tap the arrow keys through XTest, and volume and
 * mute run pactl twice, once to change and once to read back. Targets supply the bus address, X
 * display, tool locator and tool environment; execute uses the defaults.
 */
#include "core/companion/MacRemoteControlService.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <systemd/sd-bus.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

#include "kit/foundation/AppPaths.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/process/QuorBinaryLocator.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {
namespace {

// Shared failure detail for the media-key paths and for perform's fallthrough.
constexpr std::string_view kMediaKeyFailure = "Unable to dispatch media key event";
constexpr std::string_view kMprisPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
constexpr const char* kMprisPlayer = "org.mpris.MediaPlayer2.Player";
// A player that hangs must not hold the phone's request for long.
constexpr std::uint64_t kBusCallTimeoutMicroseconds = 2'000'000;

struct MediaKey {
    const char* method;       // MPRIS player method
    std::uint32_t keysym;     // XTest fallback
    std::string_view detail;  // on success
};

// playPause, and any other action passed in, maps to PlayPause.
MediaKey mediaKeyFor(MacRemoteAction action) {
    switch (action) {
        case MacRemoteAction::nextTrack:
            return {"Next", XF86XK_AudioNext, "Sent Next Track media key"};
        case MacRemoteAction::prevTrack:
            return {"Previous", XF86XK_AudioPrev, "Sent Previous Track media key"};
        default:
            return {"PlayPause", XF86XK_AudioPlay, "Sent Play/Pause media key"};
    }
}

// ---- D-Bus session bus (MPRIS) ----

struct BusRelease {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusRelease>;

// The session bus at `address`, or the user's own; nullptr when there is none.
Bus openBus(const std::string& address) {
    sd_bus* raw = nullptr;
    // An empty address means the user's own session bus.
    if (address.empty()) {
        if (sd_bus_open_user(&raw) < 0) return nullptr;
    } else {
        if (sd_bus_new(&raw) < 0) return nullptr;
        // `pending` frees the half-built bus if setting the address or starting fails; release()
        // hands it over once the bus is running.
        Bus pending(raw);
        if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0)
            return nullptr;
        raw = pending.release();
    }
    Bus bus(raw);
    sd_bus_set_method_call_timeout(raw, kBusCallTimeoutMicroseconds);
    return bus;
}

struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
};

// The MPRIS players on the bus, sorted by bus name.
std::vector<std::string> mprisPlayers(sd_bus* bus) {
    // The error is freed on every return path by BusError's destructor.
    BusError error;
    sd_bus_message* reply = nullptr;
    std::vector<std::string> players;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                           &error.error, &reply, "") < 0)
        return players;
    char** names = nullptr;
    if (sd_bus_message_read_strv(reply, &names) >= 0 && names) {
        for (char** name = names; *name; ++name) {
            if (std::string_view(*name).starts_with(kMprisPrefix)) players.emplace_back(*name);
            // read_strv hands over newly allocated strings, so each name and the array itself are
            // freed here.
            std::free(*name);
        }
        std::free(names);
    }
    sd_bus_message_unref(reply);
    // Sorting makes "the first player" a stable choice when none is playing.
    std::sort(players.begin(), players.end());
    return players;
}

bool isPlaying(sd_bus* bus, const std::string& player) {
    BusError error;
    char* status = nullptr;
    if (sd_bus_get_property_string(bus, player.c_str(), kMprisPath, kMprisPlayer, "PlaybackStatus", &error.error,
                                   &status) < 0)
        return false;
    // Only "Playing" counts; "Paused", "Stopped" or a failed read are all false.
    const bool playing = std::string_view(status) == "Playing";
    std::free(status);
    return playing;
}

// ---- X display (XTest) ----

struct ConnectionRelease {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Presses and releases the key that carries `keysym` on `display` (empty: $DISPLAY).
// False when the display cannot be reached, lacks XTest or has no key for the keysym.
// xcb rather than Xlib: its errors come back as values instead of reaching a
// process-wide handler, and each call may run on its own thread.
bool tapKey(const std::string& display, std::uint32_t keysym) {
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionRelease> connection(
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) return false;

    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    // With keycodes 8 to 255 the count is 248.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr), &std::free);
    if (!mapping || mapping->keysyms_per_keycode == 0) return false;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    const auto found = std::find(keysyms, keysyms + length, keysym);
    if (found == keysyms + length) return false;
    // The mapping is a flat list with keysyms_per_keycode entries per keycode. With 7 per keycode,
    // a match at index 150 is keycode first + 21.
    const auto keycode = static_cast<xcb_keycode_t>(first + (found - keysyms) / mapping->keysyms_per_keycode);

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // Steps to the screen xcb_connect chose; if it is missing, root stays XCB_NONE.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.rem > 0 ? screens.data->root : XCB_NONE;
    bool sent = true;
    // Press then release. Both are sent even if the press fails, and any error makes the result
    // false.
    for (const std::uint8_t type : {std::uint8_t{XCB_KEY_PRESS}, std::uint8_t{XCB_KEY_RELEASE}}) {
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_test_fake_input_checked(c, type, keycode, XCB_CURRENT_TIME, root, 0, 0, 0));
        if (error) {
            sent = false;
            std::free(error);
        }
    }
    return sent;
}

// ---- pactl ----

// The tool's standard output, or the detail of its failure.
struct ToolOutcome {
    bool ran = false;
    std::string text;
};

ToolOutcome runPactl(const MacRemoteControlService::Targets& targets, std::vector<std::string> arguments) {
    // The Targets locator overrides the normal pactl search.
    const auto executable = targets.locateTool ? targets.locateTool("pactl")
                                               : QuorBinaryLocator::locate("pactl", apppaths::resourcesDirectory());
    if (!executable) {
        return {false, quorText("'pactl' was not found. Install it with your package manager, for example: sudo apt "
                                "install pulseaudio-utils",
                                "'pactl' bulunamadı. Paket yöneticinizle kurun, örneğin: sudo apt install "
                                "pulseaudio-utils")};
    }
    QuorProcessRequest request;
    request.executable = *executable;
    request.arguments = std::move(arguments);
    auto environment = targets.toolEnvironment;
    // The words read back ("yes", "Volume:") must not come translated.
    environment["LC_ALL"] = "C";
    request.environment = std::move(environment);
    try {
        const QuorProcessResult result = QuorProcessRunner::run(request);
        if (result.exitCode != 0)
            return {false, QuorProcessError::nonZeroExit(result.exitCode, result.stderrString()).errorDescription()};
        return {true, result.stdoutString()};
    } catch (const LocalizedError& error) {
        return {false, error.errorDescription()};
    } catch (const std::system_error& error) {
        return {false, error.code().message()};
    }
}

// The first channel's level in "Volume: front-left: 65536 /  100% / 0.00 dB, ...".
std::optional<int> firstPercentage(std::string_view output) {
    const auto percent = output.find('%');
    if (percent == std::string_view::npos) return std::nullopt;
    auto start = percent;
    while (start > 0 && output[start - 1] >= '0' && output[start - 1] <= '9') --start;
    const auto level = text::parseInt32(output.substr(start, percent - start));
    if (!level) return std::nullopt;
    return *level;
}

}  // namespace

MacRemoteControlService::MacRemoteControlService(Targets targets) : targets_(std::move(targets)) {}

MacRemoteExecutionResult MacRemoteControlService::execute(MacRemoteAction action) {
    // A default-constructed service, so the default bus, display and pactl lookup are used.
    return MacRemoteControlService().perform(action);
}

MacRemoteExecutionResult MacRemoteControlService::perform(MacRemoteAction action) const {
    switch (action) {
        case MacRemoteAction::playPause:
        case MacRemoteAction::nextTrack:
        case MacRemoteAction::prevTrack:
            return sendMediaKey(action);
        case MacRemoteAction::volumeUp:
            return adjustVolume(8);
        case MacRemoteAction::volumeDown:
            return adjustVolume(-8);
        case MacRemoteAction::volumeMute:
            return toggleMute();
        case MacRemoteAction::slideNext:
            return postArrowKey(true);
        case MacRemoteAction::slidePrev:
            return postArrowKey(false);
    }
    // Reached only for a value outside the enum's cases.
    return {false, std::string(kMediaKeyFailure)};
}

MacRemoteExecutionResult MacRemoteControlService::sendMediaKey(MacRemoteAction action) const {
    const MediaKey key = mediaKeyFor(action);
    if (const Bus bus = openBus(targets_.busAddress)) {
        const auto players = mprisPlayers(bus.get());
        if (!players.empty()) {
            // The first player reporting Playing is used, else the first by name.
            const auto playing =
                std::find_if(players.begin(), players.end(), [&](const auto& p) { return isPlaying(bus.get(), p); });
            const std::string& player = playing != players.end() ? *playing : players.front();
            BusError error;
            const bool sent = sd_bus_call_method(bus.get(), player.c_str(), kMprisPath, kMprisPlayer, key.method,
                                                 &error.error, nullptr, "") >= 0;
            // Once a player exists, a failed call is reported as is; the XTest fallback is not
            // tried.
            return {sent, std::string(sent ? key.detail : kMediaKeyFailure)};
        }
    }
    // Reached when the bus cannot be opened or lists no MPRIS player.
    if (tapKey(targets_.display, key.keysym)) return {true, std::string(key.detail)};
    return {false, std::string(kMediaKeyFailure)};
}

MacRemoteExecutionResult MacRemoteControlService::postArrowKey(bool right) const {
    const std::string label = right ? "Next Slide (Right Arrow)" : "Previous Slide (Left Arrow)";
    if (tapKey(targets_.display, right ? XK_Right : XK_Left)) return {true, "Sent " + label};
    return {false, "Could not create keyboard event for " + label};
}

MacRemoteExecutionResult MacRemoteControlService::adjustVolume(int delta) const {
    const ToolOutcome current = runPactl(targets_, {"get-sink-volume", "@DEFAULT_SINK@"});
    if (!current.ran) return {false, current.text};
    const auto level = firstPercentage(current.text);
    if (!level) return {false, quorText("Unexpected pactl output: ", "Beklenmeyen pactl çıktısı: ") + text::trim(current.text)};
    // Steps of 8 percentage points, clamped to 0–100, so 96 + 8 gives 100. Only the first channel
    // is read, and the new level is applied as one percentage.
    const int next = std::clamp(*level + delta, 0, 100);
    const ToolOutcome set = runPactl(targets_, {"set-sink-volume", "@DEFAULT_SINK@", std::to_string(next) + "%"});
    if (!set.ran) return {false, set.text};
    return {true, "Volume " + std::to_string(next) + "%"};
}

MacRemoteExecutionResult MacRemoteControlService::toggleMute() const {
    // The toggle is followed by a read-back, so the reply reports the state that resulted rather
    // than a guess.
    const ToolOutcome toggled = runPactl(targets_, {"set-sink-mute", "@DEFAULT_SINK@", "toggle"});
    if (!toggled.ran) return {false, toggled.text};
    const ToolOutcome state = runPactl(targets_, {"get-sink-mute", "@DEFAULT_SINK@"});
    if (!state.ran) return {false, state.text};
    // Anything other than exactly "Mute: yes" is reported as Unmuted.
    return {true, text::trim(state.text) == "Mute: yes" ? "Muted" : "Unmuted"};
}

}  // namespace corvane
