// `corvane serve --display` as a user runs it, against a private Xvfb: the
// viewer address it prints, the frames it serves, its status lines and its errors.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CorvaneCommand.hpp"
#include "ServeProcess.hpp"
#include "core/companion/display/CompanionDisplayStream.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"
#include "kit/TempDir.hpp"
#include "support/XvfbServer.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// The token is fixed so the test can predict the exact Viewer URL and build stream and page
// requests from it; the routes checked by header use the PIN that is also set below.
constexpr const char* kToken = "abcdef0123456789abcdef01";

// Width and height from a JPEG's start-of-frame segment; nothing when there is none.
std::optional<std::pair<int, int>> jpegSize(std::string_view jpeg) {
    // A JPEG must begin with the start-of-image marker FF D8 and end with the end-of-image marker
    // FF D9; anything else, such as a cut-off frame, gives nullopt, so the size check fails
    // instead of reading past the data.
    if (!jpeg.starts_with("\xFF\xD8") || !jpeg.ends_with("\xFF\xD9")) return std::nullopt;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    // Walks the marker segments after start-of-image: each is FF, a marker byte, then a big-endian
    // two-byte length. The bound at + 9 < size makes sure bytes at+1 through at+8 exist before any
    // of them is read.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        // A segment that does not start with FF means the walk has lost its place before any frame
        // header, so the size is unknown.
        if (byte(at) != 0xFF) return std::nullopt;
        const unsigned marker = byte(at + 1);
        const std::size_t length = byte(at + 2) << 8 | byte(at + 3);
        // Markers C0 to C2 (baseline, extended and progressive start-of-frame) hold the frame
        // size: after the length comes a precision byte, then the height at at+5..6 and the width
        // at at+7..8. The result is (width, height), so an 800×600 screen scaled to 640 wide gives
        // (640, 480).
        if (marker >= 0xC0 && marker <= 0xC2) {
            return std::pair<int, int>(byte(at + 7) << 8 | byte(at + 8), byte(at + 5) << 8 | byte(at + 6));
        }
        // Skips the two marker bytes plus the segment length, which already counts its own two
        // length bytes; a segment of length 16 found at offset 2 moves the cursor to 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// The next line of standard error (the banner and status lines) that starts with `prefix`, skipping the others.
std::optional<std::string> nextLineStartingWith(ServeProcess& serve, std::string_view prefix,
                                                std::vector<std::string>* skipped = nullptr) {
    // Lines that do not match are collected in skipped when the caller asks for them, and are
    // dropped otherwise. The loop ends when readErrorLine yields nothing within 5 s, so a missing
    // line becomes nullopt instead of a hang.
    while (const auto line = serve.readErrorLine(5s)) {
        if (line->starts_with(prefix)) return line;
        if (skipped) skipped->push_back(*line);
    }
    return std::nullopt;
}

// Each test gets its own 800×600 X server. When that server could not be started, SetUp skips the
// test with the failure text instead of failing it.
class DisplayServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_.running()) GTEST_SKIP() << xvfb_.failure();
    }

    XvfbServer xvfb_{800, 600};
};

TEST_F(DisplayServeTest, StreamsTheScreenToViewersAndReportsOnceASecond) {
    // DISPLAY points at the private server for as long as this object lives, so the serve process
    // started next captures that screen.
    ScopedDisplayVariable display(xvfb_.name().c_str());
    // Port 0 lets the system choose a free port, which is read back from the banner. Max width 640
    // on the 800×600 screen gives 600 × 640 / 800 = 480 rows, which the frame check below expects.
    ServeProcess serve({"--port", "0", "--pin", "123456", "--token", kToken, "--no-bonjour", "--display", "--fps", "15",
                        "--max-width", "640", "--quality", "0.5"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    // With the pairing details, in the private file.
    const auto viewerAt = banner.details.find("Viewer URL: ");
    ASSERT_NE(viewerAt, std::string::npos) << banner.details;
    // Takes the text from "Viewer URL: " up to the next newline; if no newline follows, find
    // returns npos and substr takes the rest of the details.
    const auto viewerURL = banner.details.substr(viewerAt, banner.details.find('\n', viewerAt) - viewerAt);
    const std::string base = "http://" + banner.address + ":" + std::to_string(banner.port);
    EXPECT_EQ(viewerURL, "Viewer URL: " + base + "/display?token=" + kToken);

    const auto page = get(banner.port, std::string("/display?token=") + kToken);
    EXPECT_EQ(page.status, "200 OK");
    EXPECT_NE(page.body.find("/stream/display.mjpg"), std::string::npos);
    // The health answer needs no credentials and must report streaming as on whenever --display
    // was given.
    EXPECT_NE(get(banner.port, "/api/v1/health").body.find("\"displayStreaming\":true"), std::string::npos);

    // A viewer gets the head and the screen (800×600 scaled to 640 wide) at once,
    // even though nothing moves on it.
    TestConnection viewer(banner.port);
    // The stream is requested with the token in the query string, the same form the viewer page
    // links to.
    viewer.send(std::string("GET /stream/display.mjpg?token=") + kToken + " HTTP/1.1\r\n\r\n");
    // The multipart head must match byte for byte before any part headers are read, so stray bytes
    // in the head show up as a mismatch.
    EXPECT_EQ(viewer.receive(CompanionDisplayStream::head().size(), 5s), CompanionDisplayStream::head());
    // The part headers end with a blank line. The regex allows only the JPEG content type and a
    // length, and the captured length says how many image bytes follow.
    const std::string partHead = viewer.receiveUntil("\r\n\r\n", 5s);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(partHead, match,
                                 std::regex("Content-Type: image/jpeg\r\nContent-Length: (\\d+)\r\n\r\n")))
        << partHead;
    const std::string image = viewer.receive(std::stoul(match[1]), 5s);
    EXPECT_EQ(jpegSize(image), std::make_pair(640, 480));
    // The snapshot is authorised by the PIN header instead of the token. While nothing on the
    // screen moves, it must be byte-identical to the first streamed frame.
    const auto snapshot = get(banner.port, "/api/v1/display/snapshot.jpg", "X-Corvane-Pin: 123456\r\n");
    EXPECT_EQ(snapshot.status, "200 OK");
    EXPECT_EQ(snapshot.body, image);  // the screen is still: the same frame

    // The event lines stay pure JSON on standard output; the status lines go to standard error.
    const std::string clipboard = R"({"text":"from tv"})";
    // A clipboard post from the network shows that JSON events still reach standard output while
    // display status lines are being written to standard error.
    EXPECT_EQ(roundTrip(banner.port, "POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: " +
                                         std::to_string(clipboard.size()) + "\r\n\r\n" + clipboard)
                  .status,
              "200 OK");
    std::vector<nlohmann::json> events;  // each phone once, then the clipboard
    // Reads until the clipboard event arrives and keeps any peer lines that come before it for the
    // checks below; a line that is not JSON makes parse throw and fails the test.
    while (events.empty() || events.back()["event"] != "clipboard") {
        const auto line = serve.readLine(3s);
        ASSERT_TRUE(line) << events.size() << " events";
        events.push_back(nlohmann::json::parse(*line));  // throws on a broken line
    }
    EXPECT_EQ(events.back()["text"], "from tv");
    std::set<std::string> peers;
    // Every event except the last must be a peer event with an id not seen before, so no phone is
    // announced twice.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "peer");
        EXPECT_TRUE(peers.insert(events[i]["id"].get<std::string>()).second) << events[i];
    }
    // A status line holds a running frame count, a rate and the last frame's size in KB, each
    // number with one decimal where shown. Two lines in a row are read to show that they keep
    // coming.
    const std::regex statusLine(R"(display: (\d+) frames sent, \d+\.\d fps, last frame \d+\.\d KB)");
    for (int i = 0; i < 2; ++i) {
        const auto line = nextLineStartingWith(serve, "display: ");
        ASSERT_TRUE(line);
        EXPECT_TRUE(std::regex_match(*line, match, statusLine)) << *line;
        // The count must be at least one, because a frame was already sent to the viewer above.
        EXPECT_GE(std::stoi(match[1]), 1) << *line;
    }

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
    // Stopping the server must also close the viewer stream that is still open.
    EXPECT_TRUE(viewer.waitForClose(2s));
}

TEST_F(DisplayServeTest, StreamsTheMonitorNamedByItsNumberAndRefusesAnUnknownOne) {
    ScopedDisplayVariable display(xvfb_.name().c_str());
    // Lists the monitors under the DISPLAY set above; the first entry's id is passed to --display
    // as its value.
    const auto displays = WirelessDisplayStreamService::listDisplays();
    ASSERT_FALSE(displays.empty());
    {
        // The inner scope stops and destroys this server before the run with an unknown monitor
        // starts.
        ServeProcess serve({"--port", "0", "--no-bonjour", "--display", std::to_string(displays.front().id)});
        const auto banner = readBanner(serve);
        ASSERT_NE(banner.port, 0);
        EXPECT_TRUE(nextLineStartingWith(serve, "display: "));
        serve.signal(SIGINT);
        EXPECT_EQ(serve.waitForExit(), 0);
    }
    // No listed monitor has this number; the command must exit with status 1, print exactly the
    // one error line below, and never listen.
    ServeProcess unknown({"--port", "0", "--no-bonjour", "--display", "4000000"});
    EXPECT_EQ(unknown.waitForExit(), 1);
    const auto errors = unknown.readErrors();
    EXPECT_EQ(errors, "corvane: there is no display 4000000 (`corvane displays` lists them)\n");
    // Nothing appears on standard output within 200 ms, so no banner or event was printed.
    EXPECT_EQ(unknown.readLine(200ms), std::nullopt);  // it never listened
}

TEST(DisplayServeErrorTest, WithoutAnXDisplayItSaysWhatIsMissingAndExitsOne) {
    // Runs with no X display. The expected line is the English text of permissionDenied, with the
    // same "corvane: " prefix as the other errors.
    ScopedDisplayVariable display(nullptr);
    ServeProcess serve({"--port", "0", "--no-bonjour", "--display"});
    EXPECT_EQ(serve.waitForExit(), 1);
    EXPECT_EQ(serve.readErrors(), "corvane: " + WirelessDisplayError::permissionDenied().errorDescription(QuorLanguage::en) + "\n");
    EXPECT_EQ(serve.readLine(200ms), std::nullopt);
}

// Sets (or with nothing, removes) an environment variable for as long as it lives.
class ScopedVariable {
public:
    // Saves any previous value before changing it so the destructor can put it back; a null value
    // removes the variable instead of setting it.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* previous = std::getenv(name)) previous_ = previous;
        // The third argument 1 replaces a value that is already set.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Puts back the saved value, or removes the variable when it had none, so the environment is
    // left as the test found it.
    ~ScopedVariable() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }
    // Copying is deleted because each copy would restore the variable when it is destroyed, and
    // the later one would undo the earlier.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the caller's pointer is kept, so the name must outlive this object; every caller passes
    // a string literal.
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(DisplaysCommandTest, ListsWhatTheChosenCaptureSourceStreams) {
    // XDG_SESSION_TYPE is removed so that only WAYLAND_DISPLAY and --capture decide the source in
    // the cases below.
    ScopedVariable sessionType("XDG_SESSION_TYPE", nullptr);
    XvfbServer xvfb(800, 600);
    if (!xvfb.running()) GTEST_SKIP() << xvfb.failure();
    ScopedDisplayVariable display(xvfb.name().c_str());
    const auto x11Displays = WirelessDisplayStreamService::listDisplays(DisplayCaptureSource::x11);
    // The private X server has exactly one X11 monitor; its id and title form the expected line.
    ASSERT_EQ(x11Displays.size(), 1U);
    const std::string x11Line = std::to_string(x11Displays.front().id) + "\t" + x11Displays.front().title + "\n";
    // The portal source lists a single entry with id 0 and the portal display's title.
    const std::string portalLine = "0\t" + WirelessDisplayStreamService::portalDisplay().title + "\n";
    struct Case {
        const char* waylandDisplay;  // nothing: an X11 session
        std::vector<std::string> capture;
        std::string listed;
    };
    // Without --capture, an unset WAYLAND_DISPLAY lists the X11 monitor and a set one lists the
    // portal entry; an explicit --capture overrides the session either way.
    const Case cases[] = {
        {nullptr, {}, x11Line},
        {nullptr, {"--capture", "portal"}, portalLine},
        {"wayland-corvane-test", {}, portalLine},
        {"wayland-corvane-test", {"--capture", "x11"}, x11Line},
    };
    TempDir home;
    for (const Case& c : cases) {
        // Scoped inside the loop so each case sees only its own WAYLAND_DISPLAY, and the previous
        // value comes back after the last case.
        ScopedVariable wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        std::vector<std::string> arguments{"displays"};
        arguments.insert(arguments.end(), c.capture.begin(), c.capture.end());
        // All runs share one temporary home, so nothing they store reaches the user's real data
        // folder.
        const auto result = runCorvane(home.path() / "data", arguments);
        EXPECT_EQ(result.exitCode, 0) << result.stderrString();
        EXPECT_EQ(result.stdoutString(), c.listed) << (c.waylandDisplay ? "Wayland " : "X11 ") << c.capture.size();
    }
    // An unknown capture source must fail and print nothing on standard output.
    const auto refused = runCorvane(home.path() / "data", {"displays", "--capture", "vnc"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.stdoutString(), "");
}

TEST(DisplayServeErrorTest, OnWaylandWithoutThePortalItNamesWhatIsMissingAndExitsOne) {
    // A session bus that cannot be reached holds no portal either.
    ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-bus");
    // forced=true asks for the portal with --capture and no WAYLAND_DISPLAY; forced=false gives no
    // --capture but sets WAYLAND_DISPLAY. Both ways of choosing the portal must give the same
    // error.
    for (const bool forced : {true, false}) {
        // Without --capture, a Wayland session picks the portal by itself. (The server is
        // started without the XDG_ variables, so WAYLAND_DISPLAY tells it.)
        ScopedVariable wayland("WAYLAND_DISPLAY", forced ? nullptr : "wayland-corvane-test");
        std::vector<std::string> arguments{"--port", "0", "--no-bonjour", "--display"};
        if (forced) arguments.insert(arguments.end(), {"--capture", "portal"});
        ServeProcess serve(arguments);
        EXPECT_EQ(serve.waitForExit(), 1);
        const std::string expected =
            "corvane: " + WirelessDisplayError::portalUnavailable().errorDescription(QuorLanguage::en);
        const std::string errors = serve.readErrors();
        // Only the start of the text is compared, so more can follow the description on standard
        // error.
        EXPECT_TRUE(errors.starts_with(expected)) << errors;
        EXPECT_EQ(serve.readLine(200ms), std::nullopt);
    }
}

TEST(DisplayServeErrorTest, RefusesDisplayOptionsOutOfRangeOrWithoutDisplay) {
    // Each case is out of range (fps 45, quality 1.5, max width 320), badly formed (a comma
    // decimal, a monitor that is not a number), a display-only option without --display, or an
    // unknown capture source. Only a non-zero exit and some error text are checked, not the
    // wording.
    const std::vector<std::vector<std::string>> cases = {
        {"--display", "--fps", "45"},        {"--display", "--quality", "1.5"}, {"--display", "--quality", "0,7"},
        {"--display", "--max-width", "320"}, {"--display", "first"},          {"--fps", "60"},
        {"--no-cursor"},                     {"--display", "--capture", "vnc"}, {"--capture", "portal"},
    };
    ScopedDisplayVariable display(nullptr);
    for (const auto& arguments : cases) {
        std::vector<std::string> all{"--port", "0", "--no-bonjour"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ServeProcess serve(all);
        // arguments.back() names the failing case in the test output.
        EXPECT_NE(serve.waitForExit(), 0) << arguments.back();
        EXPECT_FALSE(serve.readErrors().empty()) << arguments.back();
        // Nothing appears on standard output, so each case was refused before the server listened.
        EXPECT_EQ(serve.readLine(100ms), std::nullopt) << arguments.back();
    }
}

}  // namespace
}  // namespace corvane::testing
